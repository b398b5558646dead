// The library's records, their defaults, the two list operations by id, and
// their JSON forms (the bridge's arguments and the result of get_library).
#pragma once

#include "util/json.h"
#include "util/json_read.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo::library {

enum class ItemType { Game,
    App };

const char* item_type_text(ItemType);

struct ImageTransform {
    double scale = 1;
    double x = 0;
    double y = 0;
    bool operator==(const ImageTransform&) const = default;
};

struct Item {
    std::string id;
    std::string name;
    ItemType type = ItemType::Game;
    std::array<std::string, 2> gradient; // bottom, top
    std::string install_path;
    std::string source; // "catalog", "store", "registry", "steam", "gog", or "" (added by hand)
    bool hidden = false;
    std::optional<std::string> icon_path;
    std::optional<std::string> logo_path;
    std::optional<std::string> object_path;
    std::optional<std::string> sound_path;
    std::optional<ImageTransform> logo_transform;
    std::optional<ImageTransform> object_transform;
    std::optional<ImageTransform> icon_transform;
    std::int64_t added_at = 0; // ms since 1970
    std::optional<std::int64_t> last_launched;
    bool installed = true; // worked out on every load, never stored
    bool auto_update = true;
    std::string version;
    bool operator==(const Item&) const = default;
};

struct Settings {
    std::string language = "en";
    bool auto_detect = true;
    std::string default_collection = "all";
    std::string installer_theme = "standard";
    std::string theme = "default";
    bool auto_install_updates = true;
    std::int64_t settings_version = 1;
    bool operator==(const Settings&) const = default;
};

struct LibraryData {
    Settings settings;
    std::vector<Item> items;
    // Stored items the load does not list (another item holds their install path), as
    // data.velk has them: a save writes them back, so only a removal by id drops one.
    std::vector<Item> unlisted;
    bool operator==(const LibraryData&) const = default;
};

Settings default_settings();

// Replaces the first item with the same id whole, or appends the item; an unlisted one
// with that id goes.
void replace_item_by_id(LibraryData&, Item item);
// Removes every item with that id, listed or not; the others keep their order.
void remove_item_by_id(LibraryData&, std::string_view id);

// Orders by addedAt ascending, equal ones keeping their order (a stable sort that moves
// each item at most once; nothing moves when already in order).
void sort_by_added_at(std::vector<Item>& items);

// JSON writing: compact, fixed key order, absent optionals left out.
Json serialize_item(const Item&);
Json serialize_settings(const Settings&);
Json serialize_library(const LibraryData&);
std::string serialize_library_data(const LibraryData&);
// One member `key` whose value is "GAME" or "APP".
void serialize_item_type_field(Json& object, std::string_view key, ItemType);

// Milliseconds since 1970 now.
std::int64_t now_ms();

} // namespace vendelo::library

namespace vendelo {

// JSON reading with the bridge's rules: object or positional array form.
template<>
struct JsonRead<library::ItemType> {
    static Result<library::ItemType> read(const Json& value);
};
template<>
struct JsonRead<library::ImageTransform> {
    static Result<library::ImageTransform> read(const Json& value);
};
template<>
struct JsonRead<library::Item> {
    static Result<library::Item> read(const Json& value);
};
template<>
struct JsonRead<library::Settings> {
    static Result<library::Settings> read(const Json& value);
};

} // namespace vendelo
