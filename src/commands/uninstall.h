// Uninstall commands: find_uninstaller, uninstall_item.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_uninstall_commands(CommandTable& table);

} // namespace vendelo
