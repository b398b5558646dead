// Icon commands: extract_exe_icon.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_icon_commands(CommandTable& table);

} // namespace vendelo
