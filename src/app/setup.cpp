/*
 * Prepares the data folders, clears what earlier runs left behind, then runs the optional hooks
 * and the shell's steps in a fixed order. Failures in the data folders, the start of the
 * auto-update task or the tray end setup; cleanup and registration problems are ignored or logged.
 * The sweep for temporaries first gathers targets by folder from several sources, then visits each
 * folder once.
 */
#include "app/setup.h"

#include "util/version.h"
#include "paths/custom_folder.h"
#include "installer/install_recovery.h"
#include "platform/known_folders.h"
#include "platform/scheme_registration.h"
#include "platform/temporary_name.h"

#include <cstdio>
#include <exception>
#include <map>
#include <vector>
#include <system_error>

namespace vendelo {

namespace fs = std::filesystem;

Status setup_data(App& app)
{
    paths::migrate_custom_dir(app);
    return paths::ensure_asset_dirs(app);
}

void cleanup_update_leftovers(const App& app)
{
    const auto& executable = app.executable_path();
    // Both parts are needed: the name to build the left-overs' names, and the folder to look in.
    if (!executable || !executable->has_filename() || !executable->has_parent_path())
        return;
    // Suffixes go after the full file name, so "app.exe" leads to "app.exe.old", not "app.old".
    auto name = executable->filename().string();
    for (const char* suffix : { ".old", ".new", ".part", ".part.state" }) {
        std::error_code ignored;
        // With an error_code nothing is thrown for a file that cannot be removed, and the
        // remaining suffixes are still tried.
        fs::remove(executable->parent_path() / (name + suffix), ignored);
    }
}

void remove_stale_temporaries(const App& app)
{
    // Each folder is listed once, for every target Vendelo writes through a temporary in
    // it. Archive temporaries of older runs held plaintext; they lie beside whatever
    // output or destination the user chose, so only the folders known here can be looked in.
    using platform::TemporaryTarget;
    const TemporaryTarget archive = TemporaryTarget::ending(".vdbox");
    std::map<fs::path, std::vector<TemporaryTarget>> targets;
    // Targets added for the same path collect in one list, so sources that share a folder cause
    // one listing.
    auto add = [&targets](const fs::path& folder, TemporaryTarget target) { targets[folder].push_back(std::move(target)); };
    // A source that is unavailable adds no folders; the others are still swept.
    if (auto custom = app.custom_dir(); custom.ok()) {
        for (const char* name : { "data.velk", "catalog.velk", "store.velk" })
            add(*custom, TemporaryTarget::named(name));
        add(*custom, archive);
        add(*custom / "downloads", TemporaryTarget::ending(".vdpkg.part.state"));
    }
    if (const auto& links = app.services().links) {
        for (const auto& folder : links->shortcut_folders()) {
            add(folder, TemporaryTarget::ending(".desktop"));
            add(folder, archive);
        }
    }
    if (auto registration = platform::default_scheme_registration({}, {}); registration.ok()) {
        for (const auto& file : platform::scheme_registration_files(*registration))
            add(file.parent_path(), TemporaryTarget::named(file.filename().string()));
    }
    if (auto installs = installer::journal_folder(app)) {
        add(*installs, TemporaryTarget::ending(".journal"));
        add(*installs, TemporaryTarget::ending(".json"));
    }
    if (const auto& executable = app.executable_path(); executable && executable->has_filename())
        add(executable->parent_path(), TemporaryTarget::named(executable->filename().string() + ".part.state"));
    if (auto home = platform::home_folder())
        add(*home, archive);
    // The error_code overload keeps a missing temporary folder from throwing; it is just left out.
    std::error_code ec;
    if (auto temp = fs::temp_directory_path(ec); !ec)
        add(temp, archive);

    std::size_t removed = 0;
    std::size_t archives = 0;
    for (const auto& [folder, kinds] : targets) {
        auto counts = platform::remove_stale_temporaries(folder, kinds);
        // Counts run parallel to the targets. The custom folder starts with three named stores and
        // then the archive target, so counts 0 to 2 go to the general total and count 3 to the
        // archives.
        for (std::size_t i = 0; i < kinds.size(); ++i)
            (kinds[i] == archive ? archives : removed) += counts[i];
    }
    if (removed != 0)
        std::fprintf(stderr, "removed %zu temporary files left by runs that ended mid-write\n", removed);
    if (archives != 0)
        std::fprintf(stderr, "removed %zu archive temporaries left by runs that ended mid-pack or mid-open\n", archives);
}

namespace {

void register_own_uninstall_entry(App& app, const SetupHooks& hooks)
{
    const auto& executable = app.executable_path();
    if (!executable || !hooks.register_self)
        return;
    std::error_code error;
    std::uint64_t size = fs::file_size(*executable, error);
    // An unreadable size is registered as 0 instead of dropping the entry.
    if (error)
        size = 0;
    auto status = hooks.register_self(app, app_version, *executable, size);
    if (!status.ok())
        std::fprintf(stderr, "win_uninstall::register_self failed: %s\n", status.error().message().c_str());
}

} // namespace

Status setup_app(App& app, const SetupHooks& hooks, ShellSetup& shell)
{
    TRY_STATUS(setup_data(app));
    // Each hook may be empty, and calling an empty std::function throws, hence the tests.
    if (hooks.set_aside_unreadable_library)
        hooks.set_aside_unreadable_library(app);
    cleanup_update_leftovers(app);
    // The sweep comes before the recovery, repair and auto-update hooks, so it is finished before
    // they begin writing.
    remove_stale_temporaries(app);
    register_own_uninstall_entry(app, hooks);
    if (hooks.recover_installs)
        hooks.recover_installs(app);
    if (hooks.repair_store_items)
        hooks.repair_store_items(app);
    if (hooks.auto_update_store_items) {
        // The task gets its own copy of the hook because it can still be running after setup
        // returns and the hooks are gone. The app is captured by reference and must outlive the
        // task.
        auto task = hooks.auto_update_store_items;
        try {
            app.tasks().spawn([&app, task] { task(app); });
        } catch (const std::exception& exception) {
            // A task that cannot be started becomes an ordinary error, so callers see one kind of
            // failure.
            return Error(std::string("cannot start the auto-update task: ") + exception.what());
        }
    }
    TRY_STATUS(shell.create_tray(app));
    shell.attach_main_window_close(app);
    shell.register_schemes();
    // The start-up link is queued before the subscription, so it stands ahead of links that arrive
    // through it.
    if (auto link = shell.startup_link())
        app.pending_links().append({ *link });
    shell.subscribe_deep_links(app);
    return {};
}

} // namespace vendelo
