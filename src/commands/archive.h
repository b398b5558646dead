// Encrypted archive commands: pack_vdbox, extract_vdbox.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_archive_commands(CommandTable& table);

} // namespace vendelo
