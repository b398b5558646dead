// Update commands: check_for_update, download_and_install_update; and the body of
// setup's Store auto-update step.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_update_commands(CommandTable& table);

// Runs on a task thread for the App's life.
void auto_update_store_items(App& app);

} // namespace vendelo
