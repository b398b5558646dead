// Finding catalog titles on disk by their path patterns.
#pragma once

#include "catalog/catalog.h"
#include "catalog/roots.h"
#include "platform/drive_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo::catalog {

// One pattern to an existing host path: placeholders expanded (a "{" left over
// yields nothing), "\" and "/" both separators, drive letters through the drive
// map, and at most one "*" segment resolved by listing its parent folder.
std::optional<std::string> resolve_path_pattern(const CatalogRoots&, const platform::DriveMap&, std::string_view pattern);

struct DetectedTitle {
    const CatalogEntry* entry = nullptr;
    std::int64_t position = 0; // 1-based over the whole catalog, found or not
    std::string path;          // the first pattern's existing path
};

// Walks the catalog in order; at most one result per entry.
std::vector<DetectedTitle> detect_catalog_titles(const Catalog&, const CatalogRoots&, const platform::DriveMap&);

} // namespace vendelo::catalog
