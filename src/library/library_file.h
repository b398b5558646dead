// The store of data.velk: the settings and the items loading cannot rebuild by
// itself (chosen here, written as library_codec.h says). Written whole to a
// temporary sibling of its own and renamed over "data.velk"; reading never fails.
// A file that did not read cleanly is moved aside before anything is written over
// it, and every read-modify-write holds the lock file "data.velk.lock" beside it.
// Any thread; errors are values with the texts below, set-aside logs one line.
#pragma once

#include "catalog/catalog.h"
#include "library/item.h"
#include "library/library_codec.h"
#include "platform/file_lock.h"
#include "util/result.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

struct LibraryFileRead {
    LibraryData data;                  // default settings and no items unless it read
    bool present = false;              // something is at the path
    std::optional<std::string> damage; // present, but did not read cleanly: why
    bool settings_read = false;        // its settings block read with nothing passed over
};
// Reads data.velk: missing, unreadable or not UTF-8 gives the defaults and no items.
LibraryFileRead read_library_file(const std::filesystem::path& file, std::size_t max_bytes = max_library_file_bytes);
// The same for the text of a data.velk already read.
LibraryFileRead read_library_text(std::string_view text, std::size_t max_bytes = max_library_file_bytes);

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
// title under an id already written is left out (loading rebuilds it). `set_aside_as`,
// when given, receives the name the damaged file was moved to.
Status save_library(const Result<std::filesystem::path>& custom_dir, const LibraryData&,
    const catalog::Catalog* catalog = nullptr, const std::optional<std::string>& damage = std::nullopt,
    std::size_t max_bytes = max_library_file_bytes, std::filesystem::path* set_aside_as = nullptr);

// custom/apps and custom/games.
Status ensure_asset_dirs(const std::filesystem::path& custom_dir);

} // namespace vendelo::library
