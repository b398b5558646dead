// The GTK application shell: single instance, windows hosting the page, the command
// bridge, events, the tray, dialogs, the page's two URL schemes. Everything here runs
// on the main thread unless a method says otherwise.
#pragma once

#include "core/app.h"
#include "app/command_table.h"
#include "app/setup.h"

#include <memory>
#include <string>
#include <vector>

namespace vendelo::gtk {

struct ShellOptions {
    std::vector<std::string> argv; // as the process got it
    bool automation = false;       // WebKitWebDriver drives the windows
};

// Runs the whole application; returns the exit code.
int run_shell(App& app, const CommandTable& table, const SetupHooks& hooks, ShellOptions options);

} // namespace vendelo::gtk
