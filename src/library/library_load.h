// Loading the library: the catalog titles found on disk now, merged with the
// stored items of data.velk, stored items linked to catalog titles, install
// state and sounds worked out, ordered by addedAt. Reads only; no lock needed.
#pragma once

#include "catalog/catalog.h"
#include "library/item.h"
#include "util/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vendelo::library {

// The detected titles as items (source "catalog", installed, addedAt = position).
std::vector<Item> detect_catalog_items(const catalog::Catalog&);

// Later items replace earlier ones with the same id.
std::unordered_map<std::string, Item> index_items_by_id(const std::vector<Item>&);

// Trimmed, trailing "\" and "/" removed, full lower-case.
std::string normalize_install_path(std::string_view path);

// Fails only when the custom folder cannot be resolved. `catalog_out`, when given,
// receives the catalog this load used (a save in the same cycle compares against it).
Result<LibraryData> load_library(const Result<std::filesystem::path>& custom_dir, catalog::Catalog* catalog_out = nullptr);

} // namespace vendelo::library
