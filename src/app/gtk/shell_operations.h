// The shell's own operations ("plugin:<facility>|<operation>") that the page in a window
// is granted: its window (with window_ops), native dialogs, the app's name and version,
// events to other windows, developer tools, new windows of the app's pages, the opener
// and the file manager. Main thread; a dialog answers when the user is done.
#pragma once

#include "commands/command_table.h"
#include "app/gtk/windows.h"

#include <string>

namespace vendelo::gtk {

// Granted but with no such facility here: "<op> is not supported".
void run_shell_operation(Windows& windows, Window& window, const std::string& op, const Json& args, CommandReply reply);

} // namespace vendelo::gtk
