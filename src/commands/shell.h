// Commands of the shell itself: take_deep_links, get_custom_dir.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_shell_commands(CommandTable& table);

} // namespace vendelo
