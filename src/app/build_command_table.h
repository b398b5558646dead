// The one place that assembles the full command table from every subsystem.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

CommandTable build_command_table();

} // namespace vendelo
