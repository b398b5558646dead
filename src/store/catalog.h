// The Store document (store.velk): a registry of category tags and three groups of
// downloadable products, read into the list the page shows. Reading never fails:
// what cannot be used is dropped.
#pragma once

#include "installer/store_item.h"
#include "util/json.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo::store {

using installer::StoreItem;

// The groups in the order of the page's tabs.
inline constexpr std::array<std::string_view, 3> GROUPS { "quorvane", "games", "apps" };

struct StoreEntries {
    std::vector<std::string> categories;
    std::vector<StoreItem> items; // group by group; within a group in no defined order
};

// `bucket_origin` makes cover keys absolute ("<origin>/<key>").
StoreEntries parse_store_catalog(std::string_view document, std::string_view bucket_origin);

// {"categories":[...],"items":[...]}
Json serialize_store_entries(const StoreEntries&);

// The offline copy, used when there is no usable local one.
std::string_view builtin_store_text();

} // namespace vendelo::store
