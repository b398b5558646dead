#include "app/setup.h"

#include "util/version.h"
#include "paths/custom_folder.h"
#include "platform/atomic_file.h"
#include "platform/known_folders.h"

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
    if (!executable || !executable->has_filename() || !executable->has_parent_path())
        return;
    auto name = executable->filename().string();
    for (const char* suffix : { ".old", ".new", ".part", ".part.state" }) {
        std::error_code ignored;
        fs::remove(executable->parent_path() / (name + suffix), ignored);
    }
}

void remove_stale_temporaries(const App& app)
{
    // Each folder is listed once, for every kind of temporary that may lie in it. Archive
    // temporaries of older runs held plaintext under a name; they lie beside whatever
    // output or destination the user chose, so only the folders known here can be looked in.
    constexpr std::string_view archive = ".vdbox";
    std::map<fs::path, std::vector<std::string_view>> kinds;
    if (auto custom = app.custom_dir(); custom.ok())
        kinds[custom.value()] = { ".velk", archive };
    if (const auto& links = app.services().links) {
        for (const auto& folder : links->shortcut_folders())
            kinds[folder] = { ".desktop", archive };
    }
    if (auto home = platform::home_folder())
        kinds.try_emplace(*home, std::vector { archive });
    std::error_code ec;
    if (auto temp = fs::temp_directory_path(ec); !ec)
        kinds.try_emplace(temp, std::vector { archive });

    std::size_t removed = 0;
    std::size_t archives = 0;
    for (const auto& [folder, suffixes] : kinds) {
        auto counts = platform::remove_stale_temporaries(folder, suffixes);
        for (std::size_t i = 0; i < suffixes.size(); ++i)
            (suffixes[i] == archive ? archives : removed) += counts[i];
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
    if (hooks.set_aside_unreadable_library)
        hooks.set_aside_unreadable_library(app);
    cleanup_update_leftovers(app);
    remove_stale_temporaries(app);
    register_own_uninstall_entry(app, hooks);
    if (hooks.recover_installs)
        hooks.recover_installs(app);
    if (hooks.repair_store_items)
        hooks.repair_store_items(app);
    if (hooks.auto_update_store_items) {
        auto task = hooks.auto_update_store_items;
        try {
            app.tasks().spawn([&app, task] { task(app); });
        } catch (const std::exception& exception) {
            return Error(std::string("cannot start the auto-update task: ") + exception.what());
        }
    }
    TRY_STATUS(shell.create_tray(app));
    shell.attach_main_window_close(app);
    shell.register_schemes();
    if (auto link = shell.startup_link())
        app.pending_links().append({ *link });
    shell.subscribe_deep_links(app);
    return {};
}

} // namespace vendelo
