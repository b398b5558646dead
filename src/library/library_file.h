// data.velk: the settings and the items loading cannot rebuild by itself, as velk
// text. Written whole to "data.velk.tmp" and renamed over "data.velk"; read by
// parse_library_data, which never fails.
#pragma once

#include "catalog/catalog.h"
#include "library/item.h"
#include "util/result.h"

#include <array>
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

LibraryData parse_library_data(std::string_view text);
std::optional<Item> item_from_velk(const std::string& key, const velk::Value& value);
std::optional<ImageTransform> transform_from_velk(const velk::Value* value);

// The whole text for these settings and items (every item is written). Refuses a
// value or id that no velk form carries back unchanged, naming the item and key.
Result<std::string> library_text(const Settings&, const std::vector<Item>& items);

// Saves as the file format says: asset folders, catalog index, selection, the text,
// data.velk.tmp, rename. `catalog` is the catalog to compare against (loaded from
// the custom folder when not given). Nothing is written when the text is refused.
Status save_library(const Result<std::filesystem::path>& custom_dir, const LibraryData&,
    const catalog::Catalog* catalog = nullptr);

// custom/apps and custom/games.
Status ensure_asset_dirs(const std::filesystem::path& custom_dir);

} // namespace vendelo::library
