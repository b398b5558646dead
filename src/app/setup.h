// The one-time setup the shell runs on the main thread before the first page message:
//   1 migrate the custom folder          6 start the Store auto-update task (detached)
//   2 create custom/apps, custom/games   7 tray icon and menu (an error is fatal)
//     (an error is fatal), then set a    8 close-to-hide on window `main`
//     data.velk that did not read        9 deep links: register the scheme, queue the
//     cleanly aside                        start-up link, subscribe to new ones
//   3 delete self-update left-overs
//   4 Vendelo's own uninstall entry
//   5 finish or undo installs cut
//     short, then repair installed
//     Store items
// The set-aside and steps 4 to 6 belong to other subsystems and come in through SetupHooks (filled in
// build_setup_hooks()); steps 7 to 9 are the window's, through ShellSetup.
#pragma once

#include "core/app.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vendelo {

struct SetupHooks {
    // "--uninstall-self" among the arguments: removes Vendelo instead of starting it
    // (before any window, tray or single-instance check); the process then exits 0.
    std::function<void(App&)> uninstall_self;
    // Step 2, last: sets a data.velk that did not read cleanly aside before the page or a
    // task reads it, and records it for the page. Never fails setup.
    std::function<void(App&)> set_aside_unreadable_library;
    // Step 4: writes Vendelo's own uninstall entry (version text, executable, its size).
    // A failure is logged as "win_uninstall::register_self failed: <error>".
    std::function<Status(App&, const std::string& version, const std::filesystem::path& executable, std::uint64_t size)> register_self;
    // Step 5, first: undoes installs a crash cut short while staging and finishes those it
    // cut short while moving files into place (so the repair sees the tree on disk).
    // Never fails setup.
    std::function<void(App&)> recover_installs;
    // Step 5: rewrites the installed Store items' uninstall entries and re-creates missing
    // shortcuts on one detached thread. Never fails setup.
    std::function<void(App&)> repair_store_items;
    // Step 6: the Store auto-update task's body; setup runs it on App::tasks() and does
    // not wait for it.
    std::function<void(App&)> auto_update_store_items;
};

// Filled by the subsystems that own the steps (one line each in build_setup_hooks.cpp).
SetupHooks build_setup_hooks();

class ShellSetup {
public:
    virtual ~ShellSetup() = default;
    virtual Status create_tray(App& app) = 0;
    // Skips when window `main` does not exist.
    virtual void attach_main_window_close(App& app) = 0;
    // Failures are ignored.
    virtual void register_schemes() = 0;
    virtual std::optional<std::string> startup_link() = 0;
    virtual void subscribe_deep_links(App& app) = 0;
};

// Steps 1 and 2 only (vendelo-cli: same data as the app, nothing of the window's).
Status setup_data(App& app);

// All steps in order; an error ends setup (and the start).
Status setup_app(App& app, const SetupHooks& hooks, ShellSetup& shell);

// Deletes, beside the running executable, its name + ".old", ".new", ".part" and
// ".part.state", in that order, ignoring every failure; nothing when the path is unknown.
void cleanup_update_leftovers(const App& app);

// Deletes the temporaries (make_temporary_name's shape) that writers of processes that are
// gone left, only for the targets Vendelo writes in each folder: data.velk, catalog.velk
// and store.velk at the custom folder's top, part states in its downloads/, journals and
// install records in installs/, Desktop Entry files in the shortcut folders, the scheme
// registration's files, the self-update's part state beside the executable. One line on
// stderr when there were any. Then the same for archive temporaries
// (".<name>.vdbox.<pid>-<n>.tmp") at the top of the custom folder, the shortcut folders,
// the home folder and the system's temporary folder, in one line of their own.
void remove_stale_temporaries(const App& app);

} // namespace vendelo
