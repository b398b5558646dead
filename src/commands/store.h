// Store commands: store_entries, refresh_store, store_download_package, store_cancel_download.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_store_commands(CommandTable& table);

} // namespace vendelo
