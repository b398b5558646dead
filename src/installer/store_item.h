// A Store entry as the installer window receives it, and its compact JSON text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/json_read.h"
#include "library/item.h"
#include "util/result.h"

namespace vendelo::installer {

struct StoreItem {
    std::string id;
    std::string group;
    std::string name;
    library::ItemType type = library::ItemType::Game;
    std::array<std::string, 2> gradient;
    std::string cover;
    std::vector<std::string> categories;
    std::string package;
    std::string size; // a text, as the Store list gives it
    std::string version;
    std::string description;
    std::optional<std::string> sha256;
    bool operator==(const StoreItem&) const = default;
};

// Compact JSON, keys in declaration order; "sha256" left out when the item has none.
std::string serialize_store_item(const StoreItem&);

} // namespace vendelo::installer

namespace vendelo {
template<>
struct JsonRead<installer::StoreItem> {
    static Result<installer::StoreItem> read(const Json& value);
};
} // namespace vendelo
