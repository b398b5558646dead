/*
 * Turns a store document into StoreEntries, and StoreEntries into the JSON form. The parser
 * collects the tags, then walks the known groups and lets read_entry accept or refuse each member
 * on its own, so one bad product does not affect its neighbours. The small text readers treat a
 * missing member and one of the wrong type alike.
 */
#include "store/catalog.h"

#include "util/text.h"

#include <velk/velk.h>

namespace vendelo::store {

namespace {

// The result is a view, so copy it before the parsed document goes away.
std::optional<std::string_view> text_member(const velk::Object& entry, std::string_view key)
{
    const velk::Value* value = entry.find(key);
    return value ? value->if_string() : std::nullopt;
}

std::string text_or_empty(const velk::Object& entry, std::string_view key)
{
    const auto text = text_member(entry, key);
    return text ? std::string(*text) : std::string();
}

// A null pointer or a value that is no array gives an empty list; elements that are not text are
// skipped and the others keep their order.
std::vector<std::string> texts_of(const velk::Value* list)
{
    std::vector<std::string> out;
    if (const velk::Array* items = list ? list->if_array() : nullptr) {
        for (const auto& item : *items) {
            if (auto text = item.if_string())
                out.emplace_back(*text);
        }
    }
    return out;
}

// Refuses an entry that is no object, is empty, or lacks a usable name, type or gradient. The
// other fields are optional and never cause a refusal.
std::optional<StoreItem> read_entry(std::string_view id, std::string_view group, const velk::Value& value, std::string_view bucket_origin)
{
    const velk::Object* entry = value.if_object();
    if (!entry || entry->empty())
        return std::nullopt;
    StoreItem item;
    item.id = id;
    item.group = std::string(group);
    const auto name = text_member(*entry, "name");
    const auto type = text_member(*entry, "type");
    if (!name || !type)
        return std::nullopt;
    item.name = *name;
    // No code point outside ASCII upper-cases to a letter of GAME or APP, so ASCII
    // upper-casing accepts and refuses exactly what full case mapping would.
    std::string upper = text::to_ascii_upper(*type);
    if (upper == "GAME")
        item.type = library::ItemType::Game;
    else if (upper == "APP")
        item.type = library::ItemType::App;
    else
        return std::nullopt;
    const velk::Value* gradient = entry->find("gradient");
    const velk::Array* colours = gradient ? gradient->if_array() : nullptr;
    // The size test must precede the indexing. Colours after the second are ignored.
    if (!colours || colours->size() < 2 || !(*colours)[0].is_string() || !(*colours)[1].is_string())
        return std::nullopt;
    item.gradient = { std::string((*colours)[0].as_string()), std::string((*colours)[1].as_string()) };
    // Without the test for an empty key, the cover would become the origin with a lone slash,
    // which looks like an address but names no image.
    if (const auto cover = text_member(*entry, "cover"); cover && !cover->empty())
        item.cover = std::string(bucket_origin) + "/" + std::string(*cover);
    item.categories = texts_of(entry->find("categories"));
    item.package = text_or_empty(*entry, "package");
    item.size = text_or_empty(*entry, "size");
    item.version = text_or_empty(*entry, "version");
    item.description = text_or_empty(*entry, "description");
    if (const auto sha256 = text_member(*entry, "sha256"); sha256 && !sha256->empty())
        item.sha256 = *sha256;
    return item;
}

} // namespace

StoreEntries parse_store_catalog(std::string_view document, std::string_view bucket_origin)
{
    const velk::Object root = velk::parse(document);
    StoreEntries entries;
    entries.categories = texts_of(root.find("categories"));
    // The order comes from GROUPS and not from the document, and a top-level name outside GROUPS
    // is never looked up.
    for (std::string_view group : GROUPS) {
        const velk::Value* value = root.find(group);
        const velk::Object* members = value ? value->if_object() : nullptr;
        if (!members)
            continue;
        for (const auto& [id, entry] : *members) {
            if (auto item = read_entry(id, group, entry, bucket_origin))
                entries.items.push_back(std::move(*item));
        }
    }
    return entries;
}

Json serialize_store_entries(const StoreEntries& entries)
{
    Json items = Json::array();
    // serialize_store_item gives JSON text, so it is parsed back into a value; pushed as it is,
    // each item would end up as one quoted string.
    for (const auto& item : entries.items)
        items.push_back(Json::parse(installer::serialize_store_item(item)));
    Json out = Json::object();
    out["categories"] = entries.categories;
    out["items"] = std::move(items);
    return out;
}

} // namespace vendelo::store
