/*
 * Writes the library item and the uninstall entry so that a failure in the second takes back the
 * first. The state before the install is read up front and kept: the earlier item comes out of the
 * library edit, the earlier entry out of the registry. An earlier install record is merged into
 * the new one only when it belongs to the same folder. Manifest fields become a library item in
 * one place, which also lets that item be tested before an install begins.
 */
#include "installer/install_records.h"

#include <algorithm>
#include <iostream>

#include "installer/extraction.h"
#include "library/library_file.h"
#include "library/library_store.h"
#include "platform/registry_store.h"
#include "uninstall/install_record.h"
#include "uninstall/win_uninstall.h"
#include "util/text.h"

namespace vendelo::installer {

namespace fs = std::filesystem;

namespace {

// Answers the item the record replaced, so a failure after it can put that back.
Result<std::optional<library::Item>> record_installed_item(App& app, const Manifest& manifest,
    const std::string& folder, bool auto_update)
{
    library::Item item = installed_item(manifest, folder, auto_update);
    std::optional<library::Item> previous;
    TRY_STATUS(library::modify(
        app,
        [&](library::LibraryData& library) {
            // Copied inside the same edit that replaces it, so no other library change can come
            // between the two. With no match, previous stays empty, which later means the id was
            // new.
            for (const auto& existing : library.items) {
                if (existing.id == item.id)
                    previous = existing;
            }
            library::replace_item_by_id(library, item);
            return Status {};
        },
        library::Notify::LibraryChanged));
    return previous;
}

// Undoes record_installed_item: the earlier item back, or none.
void restore_library_item(App& app, const std::string& id, const std::optional<library::Item>& previous)
{
    // Only this id is touched, so edits made to other items since the record was written stand. A
    // failure is logged and not returned, as the caller is already reporting the error that led
    // here.
    auto restored = library::modify(
        app,
        [&](library::LibraryData& library) {
            if (previous)
                library::replace_item_by_id(library, *previous);
            else
                library::remove_item_by_id(library, id);
            return Status {};
        },
        library::Notify::LibraryChanged);
    if (!restored.ok())
        std::cerr << "cannot take back the library record of " << id << ": " << restored.error().message() << "\n";
}

// The id's uninstall entry as it was before this install rewrites it, to be put back if
// the install fails: an entry naming the new folder with the old folder's record would let
// a later uninstall delete a folder the install did not create.
struct EarlierEntry {
    std::optional<std::string> key; // none: the id had no entry
    std::vector<std::pair<std::string, platform::RegistryValue>> values;

    std::optional<fs::path> install_location() const
    {
        for (const auto& [name, value] : values) {
            // Registry value names ignore case on Windows, so the lookup does too. An empty or
            // non-string value counts as no location, which keeps merged_record from merging.
            if (text::equals_ignoring_ascii_case(name, "InstallLocation") && value.is_string() && !value.text.empty())
                return fs::path(value.text);
        }
        return std::nullopt;
    }
};

EarlierEntry read_earlier_entry(const platform::RegistryStore& registry, const std::string& id)
{
    EarlierEntry earlier { win_uninstall::find_package_entry(registry, id), {} };
    if (earlier.key) {
        auto values = registry.values(platform::Hive::CurrentUser, *earlier.key);
        if (values.ok())
            earlier.values = values.release_value();
    }
    return earlier;
}

// What an earlier install into the same folder recorded, merged into this one's.
uninstall::InstallRecord merged_record(const platform::RegistryStore& registry, const std::optional<fs::path>& data,
    const InstalledPackage& package, const EarlierEntry& entry)
{
    uninstall::InstallRecord record { package.created_folder, package.entries };
    // An entry for another folder, or no entry, says nothing about what earlier installs did in
    // this one. An empty optional compares unequal to the path, so both cases return here. The
    // paths are compared as written, without asking the file system.
    if (entry.install_location() != fs::path(package.folder))
        return record;
    auto earlier = uninstall::read_install_record(registry, data, package.manifest.id, package.folder);
    if (!earlier)
        return record;
    // A reinstall finds the folder already there and brings false; false || true keeps the fact
    // that an earlier install made it.
    record.created_folder = record.created_folder || earlier->created_folder;
    record.entries.insert(record.entries.end(), earlier->entries.begin(), earlier->entries.end());
    // Sorting must come first, since unique drops only neighbouring duplicates: new {b, c} with
    // earlier {a, b} becomes {a, b, b, c}, then {a, b, c}. Entries that only the older version
    // wrote thus stay listed.
    std::sort(record.entries.begin(), record.entries.end());
    record.entries.erase(std::unique(record.entries.begin(), record.entries.end()), record.entries.end());
    return record;
}

// Removes the values whose names the earlier entry lacked, then writes each earlier value over
// what is there now. If the current values cannot be listed, the removal is skipped but the
// earlier values are still written.
void restore_entry_values(platform::RegistryStore& registry, const std::string& key,
    const std::vector<std::pair<std::string, platform::RegistryValue>>& earlier)
{
    auto now = registry.values(platform::Hive::CurrentUser, key);
    if (now.ok()) {
        for (const auto& [name, value] : now.value()) {
            bool kept = std::any_of(earlier.begin(), earlier.end(), [&](const auto& e) { return e.first == name; });
            if (!kept)
                (void)registry.delete_value(platform::Hive::CurrentUser, key, name);
        }
    }
    for (const auto& [name, value] : earlier) {
        auto restored = registry.set_value(platform::Hive::CurrentUser, key, name, value);
        // The first failed write ends the restore with one log line; the values after it are not
        // tried.
        if (!restored.ok()) {
            std::cerr << "cannot take back the uninstall entry " << key << ": " << restored.error().message() << "\n";
            return;
        }
    }
}

} // namespace

fs::path executable_path(const std::string& folder, const std::string& executable)
{
    // Joining an empty path would add a trailing separator: "/apps/x" / "" gives "/apps/x/".
    if (executable.empty())
        return fs::path(folder);
    return fs::path(folder) / slashes(executable);
}

library::Item installed_item(const Manifest& manifest, const std::string& folder, bool auto_update)
{
    library::Item item;
    item.id = manifest.id;
    item.name = manifest.name;
    // Only ASCII letters are raised, independent of the locale, so "Game" and "game" both match
    // GAME. Every other type, an empty one included, becomes an App.
    std::string type = manifest.type;
    for (char& c : type)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    item.type = type == "GAME" ? library::ItemType::Game : library::ItemType::App;
    item.gradient = manifest.gradient;
    // Holds the path of the executable, not of the folder, unless the manifest names no
    // executable.
    item.install_path = executable_path(folder, manifest.executable).string();
    item.source = "store";
    item.version = manifest.version;
    item.hidden = false;
    item.installed = true;
    item.auto_update = auto_update;
    item.added_at = library::now_ms();
    return item;
}

Status check_item_storable(const library::Item& item)
{
    // Renders a library of default settings and this one item, then drops the text: only whether
    // the writer accepts it matters.
    TRY_STATUS(library::library_text(library::Settings {}, { item }));
    return {};
}

RecordsOutcome write_install_records(App& app, const InstalledPackage& package)
{
    platform::RegistryStore& registry = *app.services().registry;
    const Manifest& manifest = package.manifest;
    auto data = win_uninstall::data_folder(app.folders());
    // Must be read before register_package rewrites the entry: both the merge and the undo below
    // depend on the old values.
    EarlierEntry earlier = read_earlier_entry(registry, manifest.id);
    uninstall::InstallRecord record = merged_record(registry, data, package, earlier);

    RecordsOutcome outcome;
    auto replaced = record_installed_item(app, manifest, package.folder, package.auto_update);
    if (!replaced.ok()) {
        // The registry has not been touched yet, so there is no entry to put back.
        outcome.status = replaced.release_error();
        return outcome;
    }
    // Stays set even if a later step fails and the item is taken back, so it means something only
    // together with an ok status.
    outcome.new_item = !replaced->has_value();
    auto registered = win_uninstall::register_package(registry, app.executable_path(), manifest.id, manifest.name,
        manifest.version, package.folder, executable_path(package.folder, manifest.executable), manifest.size);
    // Runs only after a successful registration, so registered holds the first failure of the two.
    if (registered.ok())
        registered = uninstall::write_install_record(registry, data, manifest.id, package.folder, record);
    if (!registered.ok()) {
        restore_library_item(app, manifest.id, replaced.value());
        // An entry this install introduced is removed whole; one that existed before gets its old
        // values back under its own key.
        if (!earlier.key)
            (void)win_uninstall::unregister(registry, manifest.id);
        else
            restore_entry_values(registry, *earlier.key, earlier.values);
        outcome.status = Error("failed to write the uninstall entry: " + registered.error().message());
    }
    return outcome;
}

} // namespace vendelo::installer
