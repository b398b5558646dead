// Installed-program scan command: scan_registry.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_scan_commands(CommandTable& table);

} // namespace vendelo
