// Loading the library: the catalog titles found on disk now, merged with the
// stored items of data.velk, stored items linked to catalog titles, install
// state and sounds worked out, ordered by addedAt. Reads only; no lock needed.
#pragma once

#include "catalog/catalog.h"
#include "catalog/roots.h"
#include "library/item.h"
#include "util/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vendelo::library {

// The detected titles as items (source "catalog", installed, addedAt = position).
// `registry` is the App's store (null: none).
std::vector<Item> detect_catalog_items(const catalog::Catalog&, const platform::RegistryStore* registry);

// Later items replace earlier ones with the same id.
std::unordered_map<std::string, Item> index_items_by_id(const std::vector<Item>&);

// Trimmed, trailing "\" and "/" removed, full lower-case.
std::string normalize_install_path(std::string_view path);

// What a read-modify-write cycle needs to know about its load.
struct LoadDetails {
    catalog::Catalog catalog;          // the catalog the load used; the save compares against it
    std::optional<std::string> damage; // data.velk is there but did not read cleanly: why
    bool settings_read = false;        // its settings block read with nothing passed over
};

// Fails only when the custom folder cannot be resolved. Install paths are compared
// in their host form (drive letters mapped), as existence and matching see them.
Result<LibraryData> load_library(const Result<std::filesystem::path>& custom_dir, const platform::RegistryStore* registry,
    LoadDetails* details = nullptr);

// The items load_library would list with source "store", in its order, with their stored
// fields (installed is left true): the same merge decides which stay, without the install
// checks, catalog links and sounds the rest need. A data.velk without the word "store"
// costs one read. Fails as load_library does.
Result<std::vector<Item>> load_store_items(const Result<std::filesystem::path>& custom_dir,
    const platform::RegistryStore* registry);

} // namespace vendelo::library
