/*
 * Finds out how a library item can be removed and then removes it. `find_uninstaller` answers a
 * method and a target, and `uninstall_item` takes both back: it either launches the command as a
 * program or deletes a Store install itself. The Store path checks its target afresh against the
 * folder recorded for that id, the protected folders and the installs of other items. Files go
 * first, then the install record, the library item, the registry entry and the shortcuts, so a run
 * cut short after the library save leaves an entry that the start-up repair can recognise.
 */
#include "uninstall/uninstall_item.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <set>
#include <system_error>

#include "catalog/unicode.h"
#include "library/library_store.h"
#include "platform/process.h"
#include "platform/registry_store.h"
#include "shortcuts/names.h"
#include "shortcuts/shortcuts.h"
#include "uninstall/install_record.h"
#include "uninstall/other_installs.h"
#include "uninstall/protected_folders.h"
#include "uninstall/store_repair.h"
#include "uninstall/win_uninstall.h"
#include "util/text.h"

namespace vendelo::uninstall {

namespace fs = std::filesystem;
using platform::Hive;

namespace {

std::string path_text(const fs::path& path)
{
    return text::to_valid_utf8(path.string());
}

bool is_white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// An empty value is treated like an absent one, so the search does not settle on a blank command.
std::optional<std::string> non_empty_string(const platform::RegistryStore& registry, Hive hive,
    const std::string& key, std::string_view name)
{
    auto value = registry.read_string(hive, key, name);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

// Expects `folder` already normalised and not empty: every command text contains the empty string,
// so the first entry with a command would match. Machine-wide entries are searched before the
// current user's.
std::optional<std::string> search_registry(const platform::RegistryStore& registry, const std::string& folder)
{
    const std::pair<Hive, std::string> roots[] = {
        { Hive::LocalMachine, std::string(win_uninstall::uninstall_key) },
        { Hive::LocalMachine, std::string(win_uninstall::wow64_uninstall_key) },
        { Hive::CurrentUser, std::string(win_uninstall::uninstall_key) },
    };
    for (const auto& [hive, root] : roots) {
        auto subkeys = registry.subkeys(hive, root);
        if (!subkeys.ok())
            continue;
        for (const auto& name : subkeys.value()) {
            std::string key = root + "\\" + name;
            auto location = non_empty_string(registry, hive, key, "InstallLocation");
            auto quiet = non_empty_string(registry, hive, key, "QuietUninstallString");
            auto command = non_empty_string(registry, hive, key, "UninstallString");
            // Both sides are lower-cased and stripped alike, so a location "C:\Games\Foo\" equals
            // "c:\games\foo". The command only has to contain the folder, which covers entries
            // that record no location.
            bool matches = (location && normalize_for_match(*location) == folder)
                || (command && normalize_for_match(*command).find(folder) != std::string::npos);
            if (!matches)
                continue;
            // The quiet command is preferred. A matching entry with neither command does not end
            // the search; a later one may have it.
            if (quiet)
                return quiet;
            if (command)
                return command;
        }
    }
    return std::nullopt;
}

// A well-known name wins as soon as it is met. A looser match is only remembered, because
// directory order is unspecified and an exact name may still follow.
std::optional<fs::path> search_folder(const fs::path& folder)
{
    static constexpr std::string_view exact[] = { "uninst.exe", "unins000.exe", "uninstall.exe", "uninst000.exe", "uninstaller.exe" };
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    std::optional<fs::path> remembered;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        // Has its own error code, so failing to read one entry's type skips that entry instead of
        // ending the listing.
        std::error_code type_ec;
        if (!fs::is_regular_file(it->symlink_status(type_ec)))
            continue;
        std::string name = text::to_lower(text::to_valid_utf8(it->path().filename().string()));
        for (auto candidate : exact) {
            if (name == candidate)
                return it->path();
        }
        // Nine characters is "unins" plus ".exe", so prefix and extension cannot overlap.
        // "unins001.exe" is remembered this way, and the first such file is kept.
        if (!remembered && name.rfind("unins", 0) == 0 && name.size() >= 9
            && name.compare(name.size() - 4, 4, ".exe") == 0)
            remembered = it->path();
    }
    return remembered;
}

// The display text is the target itself.
UninstallerInfo plan(std::string method, std::string target)
{
    return { std::move(method), target, target };
}

// Components of a path text: a drive ("C:"), a root separator and every name count one.
size_t component_count(std::string_view text)
{
    size_t count = 0;
    if (text.size() >= 2 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))
        && text[1] == ':') {
        ++count;
        text.remove_prefix(2);
    }
    if (!text.empty() && (text[0] == '/' || text[0] == '\\'))
        ++count;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("/\\", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view part = text.substr(pos, end - pos);
        // Doubled separators and "." add nothing, so "/opt//./x" still gives 3.
        if (!part.empty() && part != ".")
            ++count;
        pos = end + 1;
    }
    return count;
}

// A Store uninstall deletes the folder its installation recorded, nothing above it and
// nothing that holds the user's home, Vendelo's own data or another library item's
// install (the caller asks `OtherInstalls`). Answers the folder as judged, which is what
// gets deleted.
Result<fs::path> check_deletable(App& app, const platform::RegistryStore& registry, const std::string& id,
    const std::string& target)
{
    Error refused("refusing to delete unsafe path: " + target);
    auto folder = resolve_deletion_target(fs::path(target));
    std::error_code ec;
    // The folder itself must be a real directory: a link in its place is refused, because its last
    // component was left unresolved and is examined without following it.
    if (!folder || !fs::is_directory(fs::symlink_status(*folder, ec)) || !passes_path_text_rules(folder->string()))
        return refused;

    auto recorded = win_uninstall::recorded_install_folder(registry, id);
    // Both paths go through the same resolution, so a trailing separator or a link in a parent
    // does not make them differ. A recorded path that does not resolve yields none and never
    // equals `folder`, which is set by now.
    if (!recorded || resolve_deletion_target(*recorded) != folder)
        return refused;

    if (holds_protected_folder(*folder, protected_folders(app)))
        return refused;
    return *folder;
}

std::string joined(const std::set<std::string>& ids)
{
    std::string out;
    for (const auto& id : ids)
        out += (out.empty() ? "" : ", ") + text::to_valid_utf8(id);
    return out;
}

void log_held(const std::string& target, const std::set<std::string>& holders)
{
    if (!holders.empty())
        std::cerr << "uninstall kept what other library items' installs hold in " << target << ": " << joined(holders) << "\n";
}

// The folder is this install's but other installs share it: what they hold stays (and
// the folders on the way to it), everything else goes.
Status remove_unheld(const fs::path& folder, const OtherInstalls& others, const std::string& target,
    std::set<std::string>& holders)
{
    // The children are collected before anything is deleted, since changing a directory during
    // iteration leaves it unspecified what the iterator still sees.
    std::error_code ec;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        children.push_back(it->path());
    if (ec)
        return Error("failed to delete " + target + ": " + ec.message());
    for (const auto& child : children) {
        // A held child stays whole, and its holder is noted for the log line written at the end.
        if (auto holder = others.holder_of(child, false)) {
            holders.insert(*holder);
            continue;
        }
        // Something deeper is held, so the child is entered instead of deleted. If only "mods/b"
        // is held, the rest of "mods" goes, while "mods" and "b" stay.
        if (others.holds_below(child)) {
            // Never through a link: what is held lies in the folder itself.
            if (fs::is_directory(fs::symlink_status(child, ec)))
                TRY_STATUS(remove_unheld(child, others, target, holders));
            continue;
        }
        // `remove_all` does not follow links: a child that is a link goes, and what it points to
        // stays.
        fs::remove_all(child, ec);
        if (ec)
            return Error("failed to delete " + target + ": " + ec.message());
    }
    return {};
}

// The uninstall shortcut is this install's own even in a folder another install holds,
// unless that install's shortcut has the same name.
void remove_uninstall_shortcut(const fs::path& folder, const std::optional<std::string>& name, const OtherInstalls& others)
{
    // The shortcut's file name is built from the item's name, so without one there is nothing to
    // look for.
    if (!name)
        return;
    if (auto shortcut = uninstall_shortcut_in(folder, *name); shortcut && !others.holder_of_itself(*shortcut)) {
        std::error_code ec;
        // Best effort: a shortcut that cannot be removed does not fail the uninstall.
        fs::remove(*shortcut, ec);
    }
}

// The folder was there before its install: only what the package wrote goes (files
// first, then the folders they leave empty; a link in a file's place is removed, never
// followed), with the uninstall shortcut; what another install holds, the folder and
// everything else stay, and one line says so.
Status remove_written_entries(const fs::path& folder, const std::vector<std::string>& entries,
    const std::optional<std::string>& name, const std::string& target, const OtherInstalls& others)
{
    std::vector<fs::path> folders;
    std::set<std::string> holders;
    // Besides answering, this notes the holder, so each path kept for another install is accounted
    // for in the final log line.
    auto held = [&](const fs::path& path) {
        auto holder = others.holder_of(path, true);
        if (holder)
            holders.insert(*holder);
        return holder.has_value();
    };
    for (const auto& entry : entries) {
        // Normalising first exposes what climbs out: "a/../../b" becomes "../b" and is skipped,
        // while "a/../b" becomes "b" and is handled.
        fs::path relative = fs::path(entry).lexically_normal();
        bool inside = !relative.empty() && relative.is_relative();
        for (const auto& part : relative)
            inside = inside && part != "..";
        if (!inside)
            continue;
        // Never through a link: one may lead out of the folder (a user's saves kept
        // elsewhere). A link where the package wrote a file or a folder goes itself.
        fs::path path = folder;
        bool link = false;
        std::vector<fs::path> parents;
        for (const auto& part : relative) {
            if (part.empty())
                continue;
            // Gathers the folders between the install folder and the entry, without the install
            // folder itself: "bin/data/a.txt" gives "bin" and "bin/data". They are candidates for
            // removal once empty, even if the record does not list them.
            if (path != folder)
                parents.push_back(path);
            path /= part;
            std::error_code ec;
            // The walk stops at the first link, and `path` is then the link itself. For
            // "saves/a.sav" with "saves" a link, that link is removed and the file behind it is
            // untouched.
            if (fs::is_symlink(fs::symlink_status(path, ec))) {
                link = true;
                break;
            }
        }
        // A held path is skipped before its parents are queued, so this entry gives no cause to
        // remove them.
        if (held(path))
            continue;
        folders.insert(folders.end(), parents.begin(), parents.end());
        std::error_code ec;
        auto status = fs::symlink_status(path, ec);
        // Folders wait until the files in all entries have been handled; only then can it be seen
        // which are empty.
        if (fs::is_directory(status) && !link) {
            folders.push_back(path);
        } else if (fs::is_regular_file(status) || link) {
            // `remove` answers false without an error when the file has already gone, and that is
            // not a failure. Other kinds of file, and entries that no longer exist, match neither
            // branch.
            if (!fs::remove(path, ec) && ec)
                return Error("failed to delete " + target + ": " + ec.message());
        }
    }
    // Must come before the folder is listed below, or the shortcut would be reported among the
    // things that stay.
    remove_uninstall_shortcut(folder, name, others);
    // Deepest first, so a folder's own folders have gone before it is tried.
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        auto depth = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
        // Equal depths fall back to path order, which puts duplicates side by side as `unique`
        // needs. Several files in one folder each queue that folder.
        return depth(a) != depth(b) ? depth(a) > depth(b) : a > b;
    });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const auto& path : folders) {
        std::error_code ec;
        // Only a folder that is empty by now goes, so anything the user added keeps its folder. A
        // failed removal is ignored and the folder then shows up in the list of what stays if it
        // lies directly in the install folder.
        if (fs::is_directory(fs::symlink_status(path, ec)) && fs::is_empty(path, ec) && !held(path))
            fs::remove(path, ec);
    }
    std::vector<std::string> kept;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        kept.push_back(path_text(it->path().filename()));
    std::sort(kept.begin(), kept.end());
    std::string line = "uninstall kept " + target + ": its install did not create it";
    if (!kept.empty()) {
        line += "; what the package did not write stays:";
        // At most ten names are printed: with 13 left over, the line ends in "(and 3 more)".
        for (size_t i = 0; i < kept.size() && i < 10; ++i)
            line += " " + kept[i];
        if (kept.size() > 10)
            line += " (and " + std::to_string(kept.size() - 10) + " more)";
    }
    std::cerr << line << "\n";
    log_held(target, holders);
    return {};
}

// The answer points into `items`, so it is valid only while that vector lives and is not changed.
const library::Item* item_with_id(const std::vector<library::Item>& items, const std::string& id)
{
    for (const auto& item : items) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

// Another Store item of the same shortcut name: its desktop and menu shortcuts are these.
bool shortcuts_shared(const std::vector<library::Item>& items, const std::string& id, const std::string& name)
{
    // The names are compared in the form used for shortcut files, since two different titles may
    // end up with the same file name.
    std::string mine = shortcuts::safe_shortcut_name(name);
    for (const auto& item : items) {
        if (item.id != id && item.source == "store" && shortcuts::safe_shortcut_name(item.name) == mine)
            return true;
    }
    return false;
}

Status uninstall_store(App& app, const std::string& id, const std::string& target)
{
    std::optional<library::LibraryData> library;
    // A failed load does not stop here; `library` stays unset and is handed on like that.
    if (auto loaded = library::load(app); loaded.ok())
        library = loaded.release_value();
    // Judged against what data.velk stores, not only what the load lists.
    const std::vector<library::Item> items = stored_and_listed_items(app, library);
    // Stays unset when the item is not among those found. The shortcut steps depend on it.
    std::optional<std::string> name;
    if (const library::Item* item = item_with_id(items, id))
        name = item->name;
    platform::RegistryStore& registry = *app.services().registry;
    // Returns on refusal, before anything has been deleted. From here on `folder` is the resolved
    // path, while `target` only serves the messages.
    fs::path folder = TRY(check_deletable(app, registry, id, target));

    auto recorded = win_uninstall::recorded_install_folder(registry, id);
    auto data = win_uninstall::data_folder(app.folders());
    const OtherInstalls others(registry, data, id, items, folder);
    if (others.blocker())
        return Error("refusing to delete unsafe path: " + target).caused_by("it holds the install of " + text::to_valid_utf8(*others.blocker()));
    // Picks one of three ways to delete: a folder that existed before the install loses only the
    // recorded entries, one shared with other installs loses what they do not hold, and any other
    // goes whole. Without a record, the choice is between the last two.
    auto record = recorded ? read_install_record(registry, data, id, *recorded) : std::nullopt;
    if (record && !record->created_folder) {
        auto key = win_uninstall::find_package_entry(registry, id);
        // The entry's display name stands in for an item that could not be found. It has to be
        // read now, because the entry is removed further down.
        if (!name && key)
            name = registry.read_string(Hive::CurrentUser, *key, "DisplayName");
        TRY_STATUS(remove_written_entries(folder, record->entries, name, target, others));
    } else if (others.any_in_folder()) {
        std::set<std::string> holders;
        TRY_STATUS(remove_unheld(folder, others, target, holders));
        remove_uninstall_shortcut(folder, name, others);
        log_held(target, holders);
    } else {
        std::error_code ec;
        fs::remove_all(folder, ec);
        if (ec)
            return Error("failed to delete " + target + ": " + ec.message());
    }
    // Only reached once the deletion has succeeded. For a folder the install did not create, the
    // start-up check takes the missing record as the sign that the install is gone, so it must not
    // be removed earlier.
    remove_install_record(registry, data, id);

    // The library is saved before the entry is removed. A failed save returns here with the entry
    // still in place, so the install folder it records is not lost.
    TRY_STATUS(library::modify(
        app,
        [&](library::LibraryData& data) {
            // `data` is the library here and hides the data folder of the same name outside the
            // lambda.
            library::remove_item_by_id(data, id);
            return Status {};
        },
        library::Notify::LibraryChanged));

    auto unregistered = win_uninstall::unregister(registry, id);
    // Only logged: the files and the library item have already gone, so the uninstall counts as
    // done.
    if (!unregistered.ok())
        std::cerr << "win_uninstall::unregister failed for " << id << ": " << unregistered.error().message() << "\n";

    // Shortcuts are found by name, so they stay while another Store item uses the same one.
    if (name && !shortcuts_shared(items, id, *name))
        shortcuts::remove_shortcuts(*app.services().links, *name);
    return {};
}

Status run_uninstaller(App& app, const std::string& target)
{
    UninstallCommand command = split_uninstall_command(target);
    if (command.program.empty())
        return Error("empty uninstaller command");
    platform::SpawnOptions options;
    options.program = command.program;
    options.args = command.args;
    options.search_path = true;
    fs::path program(command.program);
    std::error_code ec;
    // A bare program name has no parent folder and leaves the working directory unset; otherwise
    // the program starts in its own folder, if that exists.
    if (program.has_parent_path() && fs::is_directory(program.parent_path(), ec))
        options.working_dir = program.parent_path().string();
    // The uninstaller is not waited for. Success means that it was started, and the library item
    // stays as it is.
    auto started = app.services().processes->spawn_detached(options);
    if (!started.ok())
        return Error("failed to launch uninstaller: " + started.error().message());
    return {};
}

} // namespace

Json serialize_uninstaller_info(const UninstallerInfo& info)
{
    Json object = Json::object();
    object["method"] = info.method;
    object["target"] = info.target;
    object["display"] = info.display;
    return object;
}

fs::path install_folder_of(const fs::path& path)
{
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (fs::is_directory(status))
        return path;
    // A path that does not exist is judged by its extension: "/g/foo/run.exe" gives "/g/foo",
    // while "/g/foo" is taken as the folder itself.
    if (fs::exists(status) || path.has_extension())
        return path.has_parent_path() ? path.parent_path() : path;
    return path;
}

// Resolves links in the parent but leaves the last name as it is, so the caller can still tell
// whether the folder itself is a link. None for a relative path, or when the part to resolve does
// not exist.
std::optional<fs::path> resolve_deletion_target(const fs::path& path)
{
    if (!path.is_absolute())
        return std::nullopt;
    fs::path trimmed = path;
    while (trimmed.filename().empty() && trimmed.has_relative_path())
        trimmed = trimmed.parent_path();
    std::error_code ec;
    fs::path name = trimmed.filename();
    // The root, "." and ".." have no name of their own to append to a resolved parent, so the
    // whole path is resolved instead.
    if (name.empty() || name == "." || name == "..") {
        fs::path whole = fs::canonical(trimmed, ec);
        return ec ? std::nullopt : std::optional<fs::path>(whole);
    }
    fs::path parent = fs::canonical(trimmed.parent_path(), ec);
    if (ec)
        return std::nullopt;
    return parent / name;
}

std::string normalize_for_match(std::string_view input)
{
    std::string_view text = text::trim(input);
    if (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    if (!text.empty() && text.back() == '"')
        text.remove_suffix(1);
    // Comes after the quotes, which may hide the separator: "C:\Games\Foo\" inside quotes ends up
    // as c:\games\foo.
    while (!text.empty() && (text.back() == '\\' || text.back() == '/'))
        text.remove_suffix(1);
    return text::to_lower(text);
}

UninstallCommand split_uninstall_command(std::string_view input)
{
    std::string_view text = text::trim(input);
    std::string_view program;
    std::string_view rest;
    // Stays `npos` without an opening quote or without its partner, and the text is then treated
    // as unquoted.
    size_t closing = text.size() > 1 && text.front() == '"' ? text.find('"', 1) : std::string_view::npos;
    size_t blank = text.find(' ');
    auto ends_with_exe = [](std::string_view s) {
        return s.size() >= 4 && text::equals_ignoring_ascii_case(s.substr(s.size() - 4), ".exe");
    };
    if (closing != std::string_view::npos) {
        program = text.substr(1, closing - 1);
        rest = text.substr(closing + 1);
    } else if (blank != std::string_view::npos && ends_with_exe(text.substr(0, blank))) {
        program = text.substr(0, blank);
        rest = text.substr(blank + 1);
    } else {
        program = text;
    }
    UninstallCommand command;
    command.program = std::string(program);
    size_t pos = 0;
    while (pos < rest.size()) {
        while (pos < rest.size() && is_white(rest[pos]))
            ++pos;
        size_t start = pos;
        while (pos < rest.size() && !is_white(rest[pos]))
            ++pos;
        // False only when trailing white space ran to the end, so no empty argument is added.
        if (pos > start)
            command.args.emplace_back(rest.substr(start, pos - start));
    }
    return command;
}

// Judges the text alone, without touching the disk, and refuses paths too close to the top of a
// drive or file system.
bool passes_path_text_rules(std::string_view target)
{
    if (component_count(target) < 3)
        return false;
    std::string text = text::to_lower(target);
    while (!text.empty() && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    for (const char* denied : { "c:\\users", "c:\\windows", "c:\\programdata", "c:\\program files",
             "c:\\program files (x86)" }) {
        // Only the folders themselves are refused, not what lies below them. Trailing separators
        // have been cut, so "C:\Users\" matches as well.
        if (text == denied)
            return false;
    }
    size_t separators = 0;
    for (char c : text)
        separators += c == '\\' || c == '/';
    // "C:\Games" reaches three components but has one separator, so it is refused here;
    // "C:\Games\Foo" and "/opt/games" have two and pass.
    return separators >= 2;
}

Result<UninstallerInfo> find_uninstaller(App& app, const std::string& id)
{
    library::LibraryData library = TRY(library::load(app));
    // A stored item the load does not list (another item holds its path) is still there to remove.
    const library::Item* item = item_with_id(library.items, id);
    if (!item)
        item = item_with_id(library.unlisted, id);
    if (!item)
        return Error("item not found: " + id);
    const platform::RegistryStore& registry = *app.services().registry;
    if (item->source == "store") {
        // Only the folder its installation recorded is Vendelo's to delete.
        if (auto folder = win_uninstall::recorded_install_folder(registry, id))
            return plan("store", path_text(*folder));
        // A Store item without a recorded folder gets no plan; its install path is not used as a
        // substitute.
        return plan("none", "");
    }

    fs::path folder = install_folder_of(item->install_path);
    std::string normalized = normalize_for_match(path_text(folder));
    // A folder of "/" normalises to nothing, and an empty text would match any registry command.
    if (!normalized.empty()) {
        if (auto command = search_registry(registry, normalized))
            return plan("uninstaller", *command);
    }
    // Tried only when the registry has no command. The path goes out unquoted, and
    // `split_uninstall_command` keeps it whole even with blanks in it.
    if (auto file = search_folder(folder))
        return plan("uninstaller", path_text(*file));
    return plan("none", "");
}

Status uninstall_item(App& app, const std::string& id, const std::string& method, const std::string& target)
{
    if (method == "uninstaller")
        return run_uninstaller(app, target);
    if (method == "store")
        return uninstall_store(app, id, target);
    // "none" ends up here too, so a plan without an uninstaller gives an error and changes
    // nothing.
    return Error("unknown uninstall method: " + method);
}

} // namespace vendelo::uninstall
