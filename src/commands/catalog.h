// Catalog commands: catalog_match, refresh_catalog.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_catalog_commands(CommandTable& table);

} // namespace vendelo
