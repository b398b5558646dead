// The GTK application shell: one instance over the session bus (a second launch hands
// its arguments to the first), and, in that first instance, the web context with the
// page's schemes (schemes.h), the windows (windows.h), the command bridge (bridge.h),
// then the setup steps, the tray (tray.h) among them. Runs on the main thread.
#pragma once

#include "core/app.h"
#include "commands/command_table.h"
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
