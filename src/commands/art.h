// Custom art files: copy_asset, delete_asset, find_custom_asset.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_art_commands(CommandTable& table);

} // namespace vendelo
