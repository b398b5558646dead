/*
 * Works out which paths around an uninstall's folder belong to other library items and answers
 * questions about them. stored_and_listed_items() gathers the candidates; the constructor turns
 * them into held paths through hold(), which drops those that cannot matter; the query methods
 * then only search m_held. A hold is either whole, covering everything beneath it, or a single
 * path matched exactly.
 */
#include "uninstall/other_installs.h"

#include <set>
#include <utility>

#include "library/library_file.h"
#include "uninstall/install_record.h"
#include "uninstall/protected_folders.h"
#include "uninstall/store_repair.h"
#include "uninstall/uninstall_item.h"
#include "uninstall/win_uninstall.h"

namespace vendelo::uninstall {

namespace fs = std::filesystem;

namespace {

// A held path as a listing of its folder names it (parents' links resolved) and as what
// a link there leads to.
std::vector<fs::path> forms_of(const fs::path& path)
{
    std::vector<fs::path> forms;
    if (auto named = resolve_deletion_target(path))
        forms.push_back(*named);
    fs::path resolved = canonical_or_lexical(path);
    // The two forms differ when the path itself is a link, and then both are held; equal forms are
    // kept once.
    if (forms.empty() || forms.front() != resolved)
        forms.push_back(std::move(resolved));
    return forms;
}

} // namespace

std::vector<library::Item> stored_and_listed_items(const App& app, const std::optional<library::LibraryData>& loaded)
{
    std::vector<library::Item> items;
    if (loaded) {
        items = loaded->items;
        items.insert(items.end(), loaded->unlisted.begin(), loaded->unlisted.end());
    }
    // As stored: the load may have set a stored record aside for a detected title's.
    if (auto custom = app.custom_dir(); custom.ok()) {
        auto file = library::read_library_file(custom.value() / "data.velk");
        // An item may now be in the list twice; the OtherInstalls constructor skips repeats by id
        // and install path.
        items.insert(items.end(), std::make_move_iterator(file.data.items.begin()),
            std::make_move_iterator(file.data.items.end()));
    }
    return items;
}

OtherInstalls::OtherInstalls(const platform::RegistryStore& registry, const std::optional<fs::path>& data_folder,
    std::string_view id, const std::vector<library::Item>& items, const fs::path& folder)
    : m_folder(folder)
{
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const auto& item : items) {
        if (item.id == id || item.install_path.empty() || !seen.emplace(item.id, item.install_path).second)
            continue;
        const fs::path program(item.install_path);
        if (item.source != "store") {
            for (const auto& form : forms_of(program))
                hold(form, true, item.id, false, false);
            continue;
        }
        auto recorded = win_uninstall::recorded_install_folder(registry, item.id);
        fs::path installed = recorded ? *recorded : folder_of_install(program, item.name);
        fs::path root = canonical_or_lexical(installed);
        // Only the very same folder counts as shared; an install in a subfolder of it can become
        // the blocker.
        bool shares = root == m_folder;
        auto record = recorded ? read_install_record(registry, data_folder, item.id, *recorded) : std::nullopt;
        if (!record || record->created_folder) {
            hold(root, true, item.id, true, shares);
        } else {
            for (const auto& entry : record->entries) {
                fs::path path = (root / fs::path(entry)).lexically_normal();
                // Names ending in / are skipped, since holds_below() already reports the folders
                // on the way to a held file. Normalizing first lets the test reject names that
                // climb out: root /g/a with entry ../b gives /g/b.
                if (!entry.empty() && entry.back() != '/' && path != root && is_within(path, root))
                    hold(path, false, item.id, true, shares);
            }
            for (const auto& form : forms_of(program))
                hold(form, false, item.id, true, shares);
        }
        if (auto shortcut = uninstall_shortcut_in(installed, item.name)) {
            for (const auto& form : forms_of(*shortcut))
                hold(form, false, item.id, true, shares);
        }
    }
}

void OtherInstalls::hold(const fs::path& path, bool whole, const std::string& owner, bool store, bool shares_folder)
{
    // With the folder at /g/a, a path /g/a/b is kept whether whole or not, /g is kept only if
    // whole, and /h is dropped.
    if (is_within(path, m_folder)) {
        m_any_in_folder = true;
        if (!shares_folder && !m_blocker)
            m_blocker = owner;
    } else if (!whole || !is_within(m_folder, path)) {
        return; // nowhere near the folder
    }
    m_held.push_back({ path, whole, store, owner });
}

std::optional<std::string> OtherInstalls::holder_of(const fs::path& path, bool above_folder) const
{
    for (const auto& held : m_held) {
        if (held.path == path)
            return held.owner;
        if (!held.whole || !is_within(path, held.path))
            continue;
        // A whole folder inside the uninstall's counts regardless of above_folder; one above it
        // counts only when asked for and held by a Store install. An exact match has already
        // returned.
        if (is_within(held.path, m_folder) || (above_folder && held.store))
            return held.owner;
    }
    return std::nullopt;
}

std::optional<std::string> OtherInstalls::holder_of_itself(const fs::path& path) const
{
    for (const auto& held : m_held) {
        // The whole flag is not consulted: a file inside a wholly held folder finds no holder here
        // unless its own path is held too.
        if (held.path == path)
            return held.owner;
    }
    return std::nullopt;
}

bool OtherInstalls::holds_below(const fs::path& path) const
{
    for (const auto& held : m_held) {
        // The last test leaves out held folders above the uninstall's, which m_held can contain
        // too.
        if (held.path != path && is_within(held.path, path) && is_within(held.path, m_folder))
            return true;
    }
    return false;
}

} // namespace vendelo::uninstall
