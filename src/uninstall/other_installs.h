// What other library items' installs hold around a folder a Store uninstall works on,
// so that the uninstall deletes none of it. The items judged are the stored ones (data.velk
// as read, those the load does not list included) and the listed ones.
//
// A Store item holds the folder its install recorded, whole, when the install created it
// or recorded nothing more (an older entry); else the files its install recorded writing
// there and its program. Either way its uninstall shortcut. Any other item holds its
// install path. Paths are compared absolute, with their parents' links resolved.
//
// Reads the registry store, data.velk and the file system; any thread; never fails.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "library/item.h"
#include "platform/registry_store.h"

namespace vendelo::uninstall {

// The items of the load (listed and unlisted) and those of data.velk as stored.
std::vector<library::Item> stored_and_listed_items(const App&, const std::optional<library::LibraryData>& loaded);

class OtherInstalls {
public:
    // `folder`: the uninstall's folder as the deletion guard judged it. Items with `id` are its own.
    OtherInstalls(const platform::RegistryStore&, const std::optional<std::filesystem::path>& data_folder,
        std::string_view id, const std::vector<library::Item>& items, const std::filesystem::path& folder);

    // An item whose install is in the folder and does not share it: the folder is not
    // this install's alone to delete (none when there is none).
    const std::optional<std::string>& blocker() const { return m_blocker; }
    // Something at or below the folder is held.
    bool any_in_folder() const { return m_any_in_folder; }
    // The id of an item that holds `path`: the path itself, or a folder it holds whole
    // above it. `above_folder` counts a Store install's folder above the uninstall's too.
    std::optional<std::string> holder_of(const std::filesystem::path& path, bool above_folder) const;
    // The id of an item that holds `path` itself (its program, an entry it wrote, its
    // uninstall shortcut), not as part of a folder.
    std::optional<std::string> holder_of_itself(const std::filesystem::path& path) const;
    // Something held lies below `path` (which must then stay, as the way to it).
    bool holds_below(const std::filesystem::path& path) const;

private:
    struct Held {
        std::filesystem::path path;
        bool whole = false;
        // A Store install's: a folder it holds counts above the uninstall's folder too (an
        // item added by hand may name any folder).
        bool store = false;
        std::string owner;
    };
    void hold(const std::filesystem::path& path, bool whole, const std::string& owner, bool store, bool shares_folder);

    std::filesystem::path m_folder;
    std::vector<Held> m_held;
    std::optional<std::string> m_blocker;
    bool m_any_in_folder = false;
};

} // namespace vendelo::uninstall
