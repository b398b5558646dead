// Customization pack commands: export_customizations, preview_customizations,
// import_customizations.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_pack_commands(CommandTable& table);

} // namespace vendelo
