/*
 * Converts the library and its items between memory and JSON, and updates and sorts the item
 * lists. On the way out, serialize_library_data calls serialize_library, which builds the document
 * from serialize_settings and one serialize_item per entry of library.items; the unlisted entries
 * are not written. On the way in, the JsonRead specialisations for records tie keys to members
 * through a RecordReader, and those for Item and Settings first run refuse_null_defaults. That
 * check goes by position as well as by key, so the order in which fields are registered must agree
 * with the numbers passed to it.
 */
#include "library/item.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vendelo::library {

// Whatever is not Game is written as "APP"; JsonRead<ItemType> accepts exactly these two
// spellings.
const char* item_type_text(ItemType type) { return type == ItemType::Game ? "GAME" : "APP"; }

Settings default_settings() { return Settings {}; }

void replace_item_by_id(LibraryData& library, Item item)
{
    // An id given to the main list must not stay among the unlisted ones too. This has to come
    // before the moves below, which may empty item.id.
    std::erase_if(library.unlisted, [&](const Item& unlisted) { return unlisted.id == item.id; });
    // A match is overwritten where it stands, so an update keeps the item's place in the list; an
    // id not found goes to the end.
    for (auto& existing : library.items) {
        if (existing.id == item.id) {
            existing = std::move(item);
            return;
        }
    }
    library.items.push_back(std::move(item));
}

void remove_item_by_id(LibraryData& library, std::string_view id)
{
    // The id may be in either list, so both are searched; one found in neither changes nothing.
    auto has_id = [&](const Item& item) { return item.id == id; };
    std::erase_if(library.items, has_id);
    std::erase_if(library.unlisted, has_id);
}

std::int64_t now_ms()
{
    // This is wall-clock time, so a later call can return a smaller number after the system clock
    // is set back.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

namespace {

Json number_or_null(double value)
{
    // JSON has no spelling for NaN or infinity, so they are turned into an explicit null here.
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

Json transform_to_json(const ImageTransform& t)
{
    Json j = Json::object();
    j["scale"] = number_or_null(t.scale);
    j["x"] = number_or_null(t.x);
    j["y"] = number_or_null(t.y);
    return j;
}

} // namespace

void serialize_item_type_field(Json& object, std::string_view key, ItemType type)
{
    object[std::string(key)] = item_type_text(type);
}

Json serialize_item(const Item& item)
{
    Json j = Json::object();
    // Each key once, in this order: appended, without the search for an existing key
    // that indexing makes (a library writes a few hundred thousand of them).
    auto& members = j.get_ref<Json::object_t&>();
    // At most 19 members are added below, 8 of them optional, so the storage never grows while
    // they are appended.
    members.reserve(20);
    auto add = [&](const char* key, Json value) { members.emplace_back(key, std::move(value)); };
    add("id", item.id);
    add("name", item.name);
    add("type", item_type_text(item.type));
    add("gradient", Json::array({ item.gradient[0], item.gradient[1] }));
    add("installPath", item.install_path);
    add("source", item.source);
    add("hidden", item.hidden);
    // An unset optional leaves its key out rather than writing null.
    if (item.icon_path)
        add("iconPath", *item.icon_path);
    if (item.logo_path)
        add("logoPath", *item.logo_path);
    if (item.object_path)
        add("objectPath", *item.object_path);
    if (item.sound_path)
        add("soundPath", *item.sound_path);
    if (item.logo_transform)
        add("logoTransform", transform_to_json(*item.logo_transform));
    if (item.object_transform)
        add("objectTransform", transform_to_json(*item.object_transform));
    if (item.icon_transform)
        add("iconTransform", transform_to_json(*item.icon_transform));
    add("addedAt", item.added_at);
    if (item.last_launched)
        add("lastLaunched", *item.last_launched);
    add("installed", item.installed);
    add("autoUpdate", item.auto_update);
    add("version", item.version);
    return j;
}

Json serialize_settings(const Settings& s)
{
    Json j = Json::object();
    j["language"] = s.language;
    j["autoDetect"] = s.auto_detect;
    j["defaultCollection"] = s.default_collection;
    j["installerTheme"] = s.installer_theme;
    j["theme"] = s.theme;
    j["autoInstallUpdates"] = s.auto_install_updates;
    j["settingsVersion"] = s.settings_version;
    return j;
}

void sort_by_added_at(std::vector<Item>& items)
{
    // The comparison is strict, so items with equal times count as already in order and keep their
    // relative places.
    auto earlier = [](const Item& a, const Item& b) { return a.added_at < b.added_at; };
    if (std::is_sorted(items.begin(), items.end(), earlier))
        return;
    // Items are large: order their positions, then move each item once.
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stable, so equal times keep their earlier order. Times 30, 10, 20 give the positions 1, 2,
    // 0, and the loop below then takes the items in that order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return earlier(items[a], items[b]); });
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (size_t i : order)
        sorted.push_back(std::move(items[i]));
    // The loop left moved-from items behind, so the whole vector has to be replaced.
    items = std::move(sorted);
}

Json serialize_library(const LibraryData& library)
{
    Json j = Json::object();
    j["settings"] = serialize_settings(library.settings);
    Json items = Json::array();
    items.get_ref<Json::array_t&>().reserve(library.items.size());
    for (const auto& item : library.items)
        items.push_back(serialize_item(item));
    j["items"] = std::move(items);
    return j;
}

std::string serialize_library_data(const LibraryData& library)
{
    // Texts read from disk may hold invalid UTF-8 (file names); replace rather than throw.
    return serialize_library(library).dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace vendelo::library

namespace vendelo {

using library::ImageTransform;
using library::Item;
using library::ItemType;
using library::Settings;

namespace {

// Fields that have a default are not optional: null is the wrong kind for them.
// RecordReader treats null as absent for every non-required field, so these are
// checked first, with the same message the field's own reader would give.
Status refuse_null_defaults(const Json& value, std::initializer_list<std::pair<const char*, std::size_t>> fields,
    std::string_view expected_text_for_bool_or_string(const char*))
{
    for (const auto& [key, position] : fields) {
        // A record can come as an object or as an array of its fields in order, hence the lookup
        // by key or by position. An absent field leaves member null and passes, so its default
        // stands.
        const Json* member = nullptr;
        if (value.is_object()) {
            for (const auto& [k, v] : value.items()) {
                if (k == key) {
                    member = &v;
                    break;
                }
            }
        } else if (value.is_array() && position < value.size()) {
            member = &value[position];
        }
        if (member && member->is_null())
            return json_invalid_type(*member, expected_text_for_bool_or_string(key));
    }
    return {};
}

std::string_view item_expectation(const char* key)
{
    std::string_view k = key;
    if (k == "hidden" || k == "installed" || k == "autoUpdate")
        return "a boolean";
    // Of the fields JsonRead<Item> checks, this leaves "source" and "version"; a new one of
    // another kind needs its own case above.
    return "a string";
}

std::string_view settings_expectation(const char* key)
{
    std::string_view k = key;
    if (k == "autoInstallUpdates")
        return "a boolean";
    return "i64";
}

RecordReader::FieldRead read_gradient(std::array<std::string, 2>& out)
{
    // The returned reader holds a reference to out, so the array must outlive the RecordReader's
    // read() call.
    return [&out](const Json& value) { return read_text_pair(value, out, "an array of length 2"); };
}

} // namespace

Result<ItemType> JsonRead<ItemType>::read(const Json& value)
{
    // A wrong kind and an unknown text give different errors. The match is case-sensitive: "game"
    // is a string but an unknown variant.
    if (!value.is_string())
        return json_invalid_type(value, "enum ItemType");
    const auto& text = value.get_ref<const std::string&>();
    if (text == "GAME")
        return ItemType::Game;
    if (text == "APP")
        return ItemType::App;
    return json_unknown_variant({ "GAME", "APP" });
}

Result<ImageTransform> JsonRead<ImageTransform>::read(const Json& value)
{
    ImageTransform t;
    RecordReader record("ImageTransform");
    record.required("scale", t.scale).required("x", t.x).required("y", t.y);
    TRY_STATUS(record.read(value));
    return t;
}

Result<Item> JsonRead<Item>::read(const Json& value)
{
    // The numbers count the registrations below from zero: "id" is 0, "source" 5, "version" 18.
    // Inserting a field shifts those after it, and these must follow. An array whose element 16 is
    // null stops here, with "a boolean" named as the expected kind.
    TRY_STATUS(refuse_null_defaults(value,
        { { "source", 5 }, { "hidden", 6 }, { "installed", 16 }, { "autoUpdate", 17 }, { "version", 18 } }, item_expectation));
    Item item;
    RecordReader record("Item");
    record.required("id", item.id)
        .required("name", item.name)
        .required("type", item.type)
        .field("gradient", true, read_gradient(item.gradient))
        .required("installPath", item.install_path)
        .optional("source", item.source)
        .optional("hidden", item.hidden)
        .optional("iconPath", item.icon_path)
        .optional("logoPath", item.logo_path)
        .optional("objectPath", item.object_path)
        .optional("soundPath", item.sound_path)
        .optional("logoTransform", item.logo_transform)
        .optional("objectTransform", item.object_transform)
        .optional("iconTransform", item.icon_transform)
        .required("addedAt", item.added_at)
        .optional("lastLaunched", item.last_launched)
        .optional("installed", item.installed)
        .optional("autoUpdate", item.auto_update)
        .optional("version", item.version);
    // Members are written only now. Optional fields that are absent leave what Item's own
    // initialisation put there.
    TRY_STATUS(record.read(value));
    return item;
}

Result<Settings> JsonRead<Settings>::read(const Json& value)
{
    // Same counting as for Item: "language" is 0, so the two fields with defaults are at 5 and 6.
    TRY_STATUS(refuse_null_defaults(value, { { "autoInstallUpdates", 5 }, { "settingsVersion", 6 } }, settings_expectation));
    // A fresh Settings carries its default version, which would look like one that was sent; the
    // zero below marks it as not given unless the input has the field.
    Settings s;
    s.settings_version = 0; // the page never sends it; save_settings replaces it
    RecordReader record("Settings");
    record.required("language", s.language)
        .required("autoDetect", s.auto_detect)
        .required("defaultCollection", s.default_collection)
        .required("installerTheme", s.installer_theme)
        .required("theme", s.theme)
        .optional("autoInstallUpdates", s.auto_install_updates)
        .optional("settingsVersion", s.settings_version);
    TRY_STATUS(record.read(value));
    return s;
}

} // namespace vendelo
