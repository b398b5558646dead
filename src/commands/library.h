// Library commands: get_library, save_settings, upsert_item, remove_item,
// clear_library, set_item_hidden, change_item_type, record_launch, library_start_state.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_library_commands(CommandTable& table);

} // namespace vendelo
