// Launching and revealing: launch_app, show_in_folder, open_url, open_eula.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_launch_commands(CommandTable& table);

} // namespace vendelo
