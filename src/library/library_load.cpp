#include "library/library_load.h"

#include "catalog/detect.h"
#include "catalog/match.h"
#include "catalog/roots.h"
#include "catalog/unicode.h"
#include "library/custom_sounds.h"
#include "library/library_file.h"
#include "platform/drive_map.h"
#include "util/text.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace vendelo::library {

namespace fs = std::filesystem;

namespace {

Item item_from_title(const catalog::CatalogEntry& entry, std::int64_t position, std::string path)
{
    Item item;
    item.id = entry.id;
    item.name = entry.name;
    item.type = item_type_of(entry.type);
    item.gradient = { entry.gradient_bottom, entry.gradient_top };
    item.install_path = std::move(path);
    item.source = "catalog";
    item.added_at = position;
    item.installed = true;
    item.auto_update = true;
    return item;
}

bool exists_on_host(std::string_view path, const platform::DriveMap& drives)
{
    return platform::existing_host_path(path, drives).has_value();
}

// The key for the duplicate and containment tests: the host form (drive letter
// mapped, as existence and matching see the path), normalised, one separator kind.
std::string path_key(std::string_view path, const platform::DriveMap& drives)
{
    auto host = platform::to_host_path(path, drives);
    std::string key = normalize_install_path(host ? std::string_view(*host) : path);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

// The path keys of the items in the result so far, for the containment test:
// equal keys, or one key inside the other's folder.
class PathKeys {
public:
    bool overlaps(const std::string& key) const
    {
        if (key.empty())
            return false;
        if (m_keys.count(key))
            return true;
        // An existing key inside this one's folder.
        std::string folder = key + "/";
        auto it = m_keys.lower_bound(folder);
        if (it != m_keys.end() && it->compare(0, folder.size(), folder) == 0)
            return true;
        // This key inside an existing key's folder.
        for (size_t i = key.find('/'); i != std::string::npos; i = key.find('/', i + 1)) {
            if (i > 0 && m_keys.count(key.substr(0, i)))
                return true;
        }
        return false;
    }
    void add(std::string key)
    {
        if (!key.empty())
            m_keys.insert(std::move(key));
    }

private:
    std::set<std::string> m_keys;
};

} // namespace

std::string normalize_install_path(std::string_view path)
{
    std::string_view trimmed = text::trim(path);
    while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/'))
        trimmed.remove_suffix(1);
    return text::to_lower(trimmed);
}

std::vector<Item> detect_catalog_items(const catalog::Catalog& catalog, const platform::RegistryStore* registry)
{
    auto roots = catalog::resolve_catalog_roots(registry);
    auto drives = platform::current_drive_map();
    std::vector<Item> out;
    for (auto& title : catalog::detect_catalog_titles(catalog, roots, drives))
        out.push_back(item_from_title(*title.entry, title.position, std::move(title.path)));
    return out;
}

std::unordered_map<std::string, Item> index_items_by_id(const std::vector<Item>& items)
{
    std::unordered_map<std::string, Item> out;
    for (const auto& item : items)
        out.insert_or_assign(item.id, item);
    return out;
}

namespace {

// The stored items by id, moved out of `stored`; a later item replaces an earlier one with its id.
std::unordered_map<std::string, Item> take_stored_by_id(std::vector<Item>& stored)
{
    std::unordered_map<std::string, Item> by_id;
    by_id.reserve(stored.size());
    for (auto& item : stored)
        by_id.insert_or_assign(item.id, std::move(item));
    stored.clear();
    return by_id;
}

// A detected title keeps what the user changed about it; its stored record is used up.
void overlay_stored_fields(std::vector<Item>& detected, std::unordered_map<std::string, Item>& stored)
{
    for (auto& item : detected) {
        auto it = stored.find(item.id);
        if (it == stored.end())
            continue;
        Item& s = it->second;
        item.name = std::move(s.name);
        item.type = s.type;
        item.gradient = std::move(s.gradient);
        item.hidden = s.hidden;
        item.last_launched = s.last_launched;
        item.added_at = s.added_at;
        item.icon_path = std::move(s.icon_path);
        item.logo_path = std::move(s.logo_path);
        item.object_path = std::move(s.object_path);
        item.logo_transform = s.logo_transform;
        item.object_transform = s.object_transform;
        item.icon_transform = s.icon_transform;
        stored.erase(it);
    }
}

// The remaining stored items, oldest first (the id breaks ties), so the older of two
// duplicates is the one kept.
std::vector<Item> oldest_first(std::unordered_map<std::string, Item>&& stored)
{
    std::vector<Item> items;
    items.reserve(stored.size());
    for (auto& [id, item] : stored)
        items.push_back(std::move(item));
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.added_at != b.added_at ? a.added_at < b.added_at : a.id < b.id;
    });
    return items;
}

// Appends the stored items that neither repeat nor lie inside another item's path, each
// linked to the catalog title it matches when no other item holds that title's id.
void append_stored_items(std::vector<Item>& result, std::vector<Item>& remaining, const catalog::Catalog& catalog,
    const catalog::CatalogRoots& roots, const platform::DriveMap& drives)
{
    std::unordered_set<std::string> detected_keys;
    std::unordered_set<std::string> detected_ids;
    PathKeys keys;
    for (const auto& item : result) {
        std::string key = path_key(item.install_path, drives);
        detected_keys.insert(key);
        detected_ids.insert(item.id);
        keys.add(std::move(key));
    }
    // Every id a stored item carries: a link must not hand one of them to another item.
    std::unordered_map<std::string, size_t> stored_ids;
    for (size_t i = 0; i < remaining.size(); ++i)
        stored_ids.emplace(remaining[i].id, i);

    catalog::CatalogMatcher matcher(
        catalog, [&] { return roots; }, drives);
    std::unordered_set<std::string> used_catalog_ids;
    std::unordered_set<std::string> result_ids(detected_ids);
    result.reserve(result.size() + remaining.size());
    for (size_t i = 0; i < remaining.size(); ++i) {
        Item& s = remaining[i];
        std::string key = path_key(s.install_path, drives);
        if (detected_keys.count(key) || keys.overlaps(key))
            continue;
        if (s.source != "store" && !used_catalog_ids.count(s.id)) {
            const catalog::CatalogEntry* m = matcher.match(s.name, s.install_path);
            if (m && !detected_ids.count(m->id) && !used_catalog_ids.count(m->id) && !result_ids.count(m->id)) {
                auto owner = stored_ids.find(m->id);
                bool taken_by_other = owner != stored_ids.end() && owner->second != i;
                if (!taken_by_other) {
                    used_catalog_ids.insert(m->id);
                    s.id = m->id;
                    s.name = m->name;
                    s.type = item_type_of(m->type);
                    s.gradient = { m->gradient_bottom, m->gradient_top };
                }
            }
        }
        s.installed = exists_on_host(s.install_path, drives);
        keys.add(std::move(key));
        result_ids.insert(s.id);
        result.push_back(std::move(s));
    }
}

// An item without a sound gets "<games|apps>/<id>.<ext>" from the custom folder when one exists.
void attach_custom_sounds(std::vector<Item>& items, const fs::path& custom_dir)
{
    const CustomSounds sounds(custom_dir);
    for (auto& item : items) {
        if (!item.sound_path)
            item.sound_path = sounds.find(item.id, item.type);
    }
}

} // namespace

Result<LibraryData> load_library(const Result<fs::path>& custom_dir, const platform::RegistryStore* registry, LoadDetails* details)
{
    std::optional<fs::path> folder;
    if (custom_dir.ok())
        folder = custom_dir.value();
    // One catalog read serves detection and linking: both steps see the same text.
    catalog::Catalog catalog = catalog::load_catalog(folder);
    const auto drives = platform::current_drive_map();
    const platform::FolderListingScope listings; // a folder is listed once for the whole load
    const auto roots = catalog::resolve_catalog_roots(registry);

    std::vector<Item> result;
    for (auto& title : catalog::detect_catalog_titles(catalog, roots, drives))
        result.push_back(item_from_title(*title.entry, title.position, std::move(title.path)));

    if (!custom_dir.ok())
        return custom_dir.error();

    LibraryFileRead file = read_library_file(*folder / "data.velk");
    auto stored = take_stored_by_id(file.data.items);
    overlay_stored_fields(result, stored);
    auto remaining = oldest_first(std::move(stored));
    append_stored_items(result, remaining, catalog, roots, drives);
    attach_custom_sounds(result, *folder);
    std::stable_sort(result.begin(), result.end(), [](const Item& a, const Item& b) { return a.added_at < b.added_at; });

    LibraryData out;
    out.settings = file.data.settings;
    out.items = std::move(result);
    if (details) {
        details->catalog = std::move(catalog);
        details->damage = std::move(file.damage);
    }
    return Result<LibraryData>(std::move(out));
}

} // namespace vendelo::library
