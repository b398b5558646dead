/*
 * Keeps the uninstall entries of installed Store items in step with the library at start-up.
 * Orphaned entries are dropped first; then each Store item whose folder exists has its entry
 * rewritten from the values already recorded, and items lacking a Start-menu shortcut are queued.
 * The queue goes to one thread that restores shortcuts from its own copies. The two folder helpers
 * link an install to its uninstall shortcut, and the uninstall code uses that lookup too.
 */
#include "uninstall/store_repair.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "library/library_file.h"
#include "library/library_load.h"
#include "platform/atomic_file.h"
#include "platform/registry_store.h"
#include "platform/shell_links.h"
#include "shortcuts/names.h"
#include "uninstall/install_record.h"
#include "uninstall/win_uninstall.h"
#include "util/text.h"

namespace vendelo::uninstall {

namespace fs = std::filesystem;
using platform::Hive;

namespace {

// What the installation wrote into an entry and a rewrite must not lose: the folder it
// used (a later uninstall deletes that), the version and the size.
struct EntryRecord {
    // Unset when the entry is absent or records an empty location; the caller then works the
    // folder out from the install path.
    std::optional<fs::path> folder;
    std::string version;
    uint64_t size_kib = 0;
};

EntryRecord recorded_entry(const platform::RegistryStore& registry, const std::string& id)
{
    EntryRecord record;
    auto key = win_uninstall::find_package_entry(registry, id);
    if (!key)
        return record;
    auto location = registry.read_string(Hive::CurrentUser, *key, "InstallLocation");
    if (location && !location->empty())
        record.folder = fs::path(*location);
    record.version = registry.read_string(Hive::CurrentUser, *key, "DisplayVersion").value_or("");
    auto size = registry.get_value(Hive::CurrentUser, *key, "EstimatedSize");
    // A value that is absent or of another type leaves the size at 0.
    if (size.ok() && size->has_value() && (*size)->type == platform::RegistryType::DWord)
        record.size_kib = (*size)->number;
    return record;
}

bool is_missing(const fs::path& path)
{
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    // An absent path may also set `ec`, so that one error is accepted along with the type. Other
    // failures, such as denied access, do not count as missing, and a dangling link counts as
    // present because the link itself is examined.
    return status.type() == fs::file_type::not_found && (!ec || ec == std::errc::no_such_file_or_directory);
}

// Whether what the entry's install put in place is gone: its folder, or the record of
// the entries it wrote into a folder it did not create.
bool install_gone(const platform::RegistryStore& registry, const std::optional<fs::path>& data, const std::string& key,
    const std::string& id)
{
    auto location = registry.read_string(Hive::CurrentUser, key, "InstallLocation");
    // Without a recorded location nothing proves the install gone, so the entry is kept.
    if (!location || location->empty())
        return false;
    if (is_missing(*location))
        return true;
    auto record = read_install_record(registry, data, id, *location);
    // The folder still exists here. If the install created it, the install is taken to be present;
    // if not, the folder proves nothing and the record file decides.
    if (!record || record->created_folder)
        return false;
    auto file = install_record_file(registry, data, id);
    return file && is_missing(*file);
}

// The ids data.velk stores; none when it did not read cleanly.
std::optional<std::unordered_set<std::string>> stored_ids(const App& app)
{
    auto custom = app.custom_dir();
    if (!custom.ok())
        return std::nullopt;
    auto file = library::read_library_file(custom.value() / "data.velk");
    // Kept distinct from an empty set: an empty set means that no item is stored, which would let
    // entries be dropped on the word of a damaged file.
    if (file.damage)
        return std::nullopt;
    std::unordered_set<std::string> ids;
    for (const auto& item : file.data.items)
        ids.insert(item.id);
    return ids;
}

} // namespace

std::optional<fs::path> uninstall_shortcut_in(const fs::path& folder, const std::string& name)
{
    std::string stem = "Uninstall " + shortcuts::safe_shortcut_name(name);
    for (const char* extension : { ".desktop", ".lnk" }) {
        fs::path shortcut = folder / (stem + extension);
        std::error_code ec;
        // Looks at the path itself, so a link bearing the shortcut's name is not taken for the
        // shortcut.
        if (fs::is_regular_file(fs::symlink_status(shortcut, ec)))
            return shortcut;
    }
    return std::nullopt;
}

fs::path folder_of_install(const fs::path& install_path, const std::string& name)
{
    std::error_code ec;
    // A path that is not a directory, a missing one included, is treated as a program file and the
    // search starts at its parent. For "/games/x/bin/run" it tries "/games/x/bin", then
    // "/games/x", and answers the first folder with the shortcut.
    fs::path fallback = fs::is_directory(install_path, ec) || !install_path.has_parent_path()
        ? install_path
        : install_path.parent_path();
    for (fs::path folder = fallback;; folder = folder.parent_path()) {
        if (uninstall_shortcut_in(folder, name))
            return folder;
        // Tested after the lookup, so the topmost folder is tried too before the fallback is used.
        if (!folder.has_relative_path() || folder.parent_path() == folder)
            break;
    }
    return fallback;
}

Status register_own_entry(App& app, const std::string& version, const fs::path& executable, uint64_t size)
{
    return win_uninstall::register_self(*app.services().registry, version, executable, size);
}

std::vector<shortcuts::StoreShortcutRepair> repair_store_entries(App& app, platform::RegistryStore& registry,
    const platform::ShellLinks& links)
{
    std::vector<shortcuts::StoreShortcutRepair> queue;
    // Only the Store items are needed: finding them skips what a whole load works out,
    // and a library without any costs one read of data.velk.
    auto items = library::load_store_items(app.custom_dir(), app.services().registry.get());
    if (!items.ok())
        return queue;
    std::size_t stale = 0;
    for (const auto& item : *items) {
        fs::path install_path = item.install_path;
        EntryRecord record = recorded_entry(registry, item.id);
        std::error_code ec;
        fs::path folder = record.folder ? *record.folder : folder_of_install(install_path, item.name);
        // Follows links. An item whose folder cannot be found now, say on a drive that is not
        // mounted, keeps its entry untouched and is not queued.
        if (!fs::exists(fs::status(folder, ec)))
            continue;
        // An install killed while writing its uninstall shortcut leaves the writer's temporary.
        stale += platform::remove_stale_temporaries(folder, ".desktop");

        (void)win_uninstall::register_package(registry, app.executable_path(), item.id, item.name, record.version,
            folder, install_path, record.size_kib * 1024);

        auto shortcut = shortcuts::start_menu_shortcut_path(links, item.name);
        if (!shortcut)
            continue;
        // A dangling link still counts as an existing shortcut, so it is left alone and the item
        // is not queued.
        if (fs::exists(fs::symlink_status(*shortcut, ec)))
            continue;
        queue.push_back({ item.name, item.id, folder, install_path });
    }
    if (stale != 0)
        std::fprintf(stderr, "removed %zu temporary files left in install folders by runs that ended mid-write\n", stale);
    return queue;
}

std::size_t drop_orphaned_entries(App& app, platform::RegistryStore& registry)
{
    auto subkeys = registry.subkeys(Hive::CurrentUser, win_uninstall::uninstall_key);
    if (!subkeys.ok())
        return 0;
    auto data = win_uninstall::data_folder(app.folders());
    // The outer optional says whether the library was read yet, the inner one whether that read
    // was clean. With no candidate entry, data.velk is never opened here.
    std::optional<std::optional<std::unordered_set<std::string>>> stored; // read when first needed
    std::size_t dropped = 0;
    for (const auto& name : subkeys.value()) {
        if (!text::equals_ignoring_ascii_case(name.substr(0, std::min<std::size_t>(name.size(), 8)), "Vendelo."))
            continue;
        std::string key = std::string(win_uninstall::uninstall_key) + "\\" + name;
        auto owner = win_uninstall::entry_owner(registry, key);
        // The key must also be the one found for its owner's id. `unregister` takes the id, not
        // the key, so a second key naming the same id could otherwise cause the wrong entry to be
        // removed.
        if (!owner || !install_gone(registry, data, key, *owner) || win_uninstall::find_package_entry(registry, *owner) != key)
            continue;
        if (!stored)
            stored = stored_ids(app);
        // The library is read once per call, so an unclean read would hold for every later entry
        // too and the loop ends.
        if (!*stored)
            return dropped;
        if ((*stored)->count(*owner))
            continue;
        remove_install_record(registry, data, *owner);
        auto removed = win_uninstall::unregister(registry, *owner);
        // A failure is logged and not counted, and the remaining entries are still tried.
        if (!removed.ok()) {
            std::fprintf(stderr, "cannot remove the uninstall entry of %s: %s\n", text::to_valid_utf8(*owner).c_str(),
                removed.error().message().c_str());
            continue;
        }
        std::fprintf(stderr, "removed the uninstall entry of %s: its library item and its install are gone\n",
            text::to_valid_utf8(*owner).c_str());
        ++dropped;
    }
    return dropped;
}

void repair_store_items(App& app, const RepairEnvironment& environment)
{
    drop_orphaned_entries(app, *app.services().registry);
    std::shared_ptr<platform::ShellLinks> links = app.services().links;
    auto queue = repair_store_entries(app, *app.services().registry, *links);
    // With nothing to restore, no thread is started.
    if (queue.empty())
        return;
    // The thread owns its copies: it outlives setup and shares nothing with the program.
    auto body = [links, launcher = app.executable_path(), queue = std::move(queue)] {
        try {
            shortcuts::restore_store_shortcuts(*links, launcher, queue);
        } catch (...) {
            // A detached thread must not end the process; the next start tries again.
        }
    };
    if (environment.start_thread)
        environment.start_thread(std::move(body));
    else
        std::thread(std::move(body)).detach();
}

} // namespace vendelo::uninstall
