// Machine figures for the page: get_disk_info, get_system_stats.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_system_commands(CommandTable& table);

} // namespace vendelo
