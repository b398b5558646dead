// Matching a program (name, install path) to a catalog entry. Three rules, each
// over the whole catalog in order, an earlier rule always winning:
//   1. the path's last part, lower-cased, ends ".exe" (4 bytes at least) and is a listed exe name;
//   2. the path, as a folder prefix, begins an expanded pattern;
//   3. the normalised name equals the entry's normalised name.
#pragma once

#include "catalog/catalog.h"
#include "catalog/roots.h"
#include "platform/drive_map.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vendelo::catalog {

// Prepares the catalog once for many matches (the library load matches every
// stored item). The roots are computed on the first match that reaches rule 2.
class CatalogMatcher {
public:
    using RootsSource = std::function<CatalogRoots()>;

    CatalogMatcher(const Catalog& catalog, RootsSource roots, platform::DriveMap drives);

    const CatalogEntry* match(std::string_view name, std::string_view install_path);

private:
    const CatalogEntry* by_folder_prefix(std::string_view install_path);

    const Catalog& m_catalog;
    RootsSource m_roots_source;
    platform::DriveMap m_drives;
    std::unordered_map<std::string, size_t> m_first_by_exe;
    std::unordered_map<std::string, size_t> m_first_by_name;
    bool m_patterns_ready = false;
    std::vector<std::pair<std::string, size_t>> m_sorted_patterns; // lower-cased host form -> entry index
};

// One match with fresh roots and the current drive map.
const CatalogEntry* catalog_match_entry(const Catalog&, const platform::RegistryStore* registry, std::string_view name,
    std::string_view install_path);

// The comparable form of a path text: drive letters mapped when they can be, "\" -> "/".
std::string comparable_path(std::string_view text, const platform::DriveMap&);

// {"id","name","type","gradient":[bottom,top]} in that order, compact; "null" for nothing.
std::string serialize_catalog_match(const CatalogEntry*);

} // namespace vendelo::catalog
