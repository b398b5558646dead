// data.velk: the settings and the items loading cannot rebuild by itself, as velk
// text. Written whole to a temporary sibling of its own and renamed over
// "data.velk"; read by parse_library_data, which never fails. A file that did not
// read cleanly is moved aside before anything is written over it, and every
// read-modify-write holds the lock file "data.velk.lock" beside it.
#pragma once

#include "catalog/catalog.h"
#include "library/item.h"
#include "platform/file_lock.h"
#include "util/result.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velk {
class Value;
}

namespace vendelo::library {

struct CatalogIndexEntry {
    std::string name;
    ItemType type = ItemType::Game;
    std::array<std::string, 2> gradient;
};
using CatalogIndex = std::unordered_map<std::string, CatalogIndexEntry>;

// A later entry with the same id replaces an earlier one.
CatalogIndex index_catalog_by_id(const catalog::Catalog&);

// Whether the item differs from what loading rebuilds on its own.
bool item_needs_saving(const CatalogIndex&, const Item&);

// How large a library text may be: far above any real library (an item with every
// art field takes well under 1 KiB), so that a read never cuts a text the writer
// made. The reader's usual limits are for texts from elsewhere; tests pass a small
// bound to reach this one.
inline constexpr std::size_t max_library_file_bytes = std::size_t(1) << 30;

// `damage`, when given, receives why the text did not read cleanly (a field of the
// wrong kind, an entry that is not an item, no items section, a last line without
// its line break, a text past `max_bytes`), or stays empty.
LibraryData parse_library_data(std::string_view text, std::string* damage = nullptr, std::size_t max_bytes = max_library_file_bytes);
std::optional<Item> item_from_velk(const std::string& key, const velk::Value& value);
std::optional<ImageTransform> transform_from_velk(const velk::Value* value);

// The whole text for these settings and items (every item is written). Refuses a
// value or id that no velk form carries back unchanged, naming the item and key,
// and a text larger than `max_bytes`.
Result<std::string> library_text(const Settings&, const std::vector<Item>& items, std::size_t max_bytes = max_library_file_bytes);

struct LibraryFileRead {
    LibraryData data;                  // default settings and no items unless it read
    bool present = false;              // something is at the path
    std::optional<std::string> damage; // present, but did not read cleanly: why
};
// Reads data.velk: missing, unreadable or not UTF-8 gives the defaults and no items.
LibraryFileRead read_library_file(const std::filesystem::path& file, std::size_t max_bytes = max_library_file_bytes);

// Renames the file to "<name>.unreadable-<UTC time>" (with "-2", "-3", ... when that
// is taken; never over an older one) and logs one line. Call with the lock held.
Result<std::filesystem::path> set_aside_library_file(const std::filesystem::path& file, std::string_view why);

// The lock every read-modify-write of data.velk holds, across processes; creates
// the custom folder. Hold it only for the cycle itself.
Result<platform::FileLock> lock_library_file(const std::filesystem::path& custom_dir);

// Saves as the file format says: asset folders, catalog index, selection, the text,
// a temporary sibling, rename. `catalog` is the catalog to compare against (loaded
// from the custom folder when not given). `damage` says the current data.velk did
// not read cleanly: it is moved aside first. Nothing is written when the text is
// refused. Two written items with one id are refused, except that a later catalog
// title under an id already written is left out (loading rebuilds it).
Status save_library(const Result<std::filesystem::path>& custom_dir, const LibraryData&,
    const catalog::Catalog* catalog = nullptr, const std::optional<std::string>& damage = std::nullopt,
    std::size_t max_bytes = max_library_file_bytes);

// custom/apps and custom/games.
Status ensure_asset_dirs(const std::filesystem::path& custom_dir);

} // namespace vendelo::library
