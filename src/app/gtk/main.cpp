// build/vendelo: the desktop application.
#include "app/build_command_table.h"
#include "app/setup.h"
#include "net/request_helper.h"
#include "platform/current_exe.h"
#include "app/gtk/shell.h"
#include "platform/known_folders.h"
#include "platform/render_node.h"
#include "platform/services.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace vendelo;
    // First, before the program starts threads of its own: the helper is forked from it, and
    // the network and TLS libraries then load only in the helper's short-lived children.
    if (!net::start_request_helper())
        std::fputs("network requests run in the window: the request helper did not start\n", stderr);
    // Before any thread: the environment is not thread-safe.
    platform::export_known_folder_variables();
    // The web processes inherit this. The page is one local document whose work is layout
    // and drawing: without the script compilers its web process idles about 12 MiB smaller,
    // starts no slower, and a 20,000-item library still scrolls at the display's rate (make
    // bench). A value already set wins.
    g_setenv("JSC_useJIT", "0", FALSE);
    // The page's script heap is a few MiB: one marking thread collects it in a few
    // milliseconds, and the seven helper threads the engine starts on this machine by
    // default cost the idle web process about 0.5 MiB (their stacks and allocation caches).
    g_setenv("JSC_numberOfGCMarkers", "1", FALSE);
    // Without a GPU the engine's GPU drawing runs in software and keeps its textures and
    // caches in ordinary memory: the web process idled about 40 MiB larger than with the
    // same drawing done on the processor (make bench). A value already set wins.
    if (!platform::has_render_node())
        g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    std::vector<std::string> arguments(argv, argv + argc);

    // Never destroyed: detached tasks may use it until the process ends.
    auto* app = new App(platform::default_services());
    app->set_executable_path(platform::current_executable());
    static const SetupHooks hooks = build_setup_hooks();

    // The switch counts as any argument, the program path included, compared exactly.
    for (const auto& argument : arguments) {
        if (argument == "--uninstall-self") {
            if (hooks.uninstall_self)
                hooks.uninstall_self(*app);
            std::fflush(nullptr);
            std::_Exit(0);
        }
    }

    gtk::ShellOptions options;
    const char* automation = std::getenv("VENDELO_AUTOMATION");
    bool automation_allowed = automation && std::strcmp(automation, "1") == 0;
    // An accepted automation switch belongs to the test driver, not to the program's
    // arguments: it is taken out, so a start-up link beside it is still the only argument.
    if (automation_allowed && !arguments.empty()) {
        auto kept = std::remove(arguments.begin() + 1, arguments.end(), std::string("--automation"));
        options.automation = kept != arguments.end();
        arguments.erase(kept, arguments.end());
    }
    options.argv = std::move(arguments);

    static const CommandTable table = build_command_table();
    int code = gtk::run_shell(*app, table, hooks, std::move(options));
    // Detached tasks may still run: leave without running destructors under them.
    std::fflush(nullptr);
    std::_Exit(code);
}
