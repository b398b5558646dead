#include "library/library_load.h"

#include "catalog/detect.h"
#include "catalog/match.h"
#include "catalog/roots.h"
#include "catalog/unicode.h"
#include "library/custom_sounds.h"
#include "library/library_file.h"
#include "platform/drive_map.h"
#include "platform/file_query.h"
#include "util/text.h"

#include <algorithm>
#include <cstdint>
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
// Lower-cased, so the disk's letter case need not be looked up.
std::string path_key(std::string_view path, const platform::DriveMap& drives)
{
    auto host = platform::to_host_path_as_written(path, drives);
    std::string key = normalize_install_path(host ? std::string_view(*host) : path);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

// A set of texts for many questions about texts that are mostly not in it: their hashes
// sit in one flat table, so a text that is not there costs one look at the table and none
// at any text, however large the set grows.
class FlatTextSet {
public:
    explicit FlatTextSet(size_t expected)
    {
        size_t slots = 16;
        while (slots < expected * 2)
            slots *= 2;
        m_slots.assign(slots, Slot {});
        m_texts.reserve(expected);
    }
    bool contains(std::string_view text) const { return find(text, hash(text)) != nullptr; }
    void insert(std::string_view text)
    {
        std::uint64_t h = hash(text);
        if (find(text, h))
            return;
        if ((m_texts.size() + 1) * 2 > m_slots.size())
            grow();
        m_texts.emplace_back(text);
        place({ h, static_cast<std::uint32_t>(m_texts.size()) });
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t text = 0; // position in m_texts + 1; 0: empty
    };
    static std::uint64_t hash(std::string_view text) { return std::hash<std::string_view> {}(text); }
    const std::string* find(std::string_view text, std::uint64_t h) const
    {
        size_t mask = m_slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.text == 0)
                return nullptr;
            if (slot.hash == h && m_texts[slot.text - 1] == text)
                return &m_texts[slot.text - 1];
        }
    }
    void place(Slot slot)
    {
        size_t mask = m_slots.size() - 1;
        size_t i = slot.hash & mask;
        while (m_slots[i].text != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, Slot {});
        for (const Slot& slot : old) {
            if (slot.text != 0)
                place(slot);
        }
    }

    std::vector<Slot> m_slots; // a power of two, at most half full
    std::vector<std::string> m_texts;
};

// The path keys of the items in the result so far, for the containment test:
// equal keys, or one key inside the other's folder. Besides the keys, every folder
// above one is kept, so each question is a few hash look-ups at any size.
class PathKeys {
public:
    explicit PathKeys(size_t expected) : m_keys(expected), m_folders(expected) {}
    bool overlaps(const std::string& key) const
    {
        if (key.empty())
            return false;
        // The same key, or an existing key inside this one's folder.
        if (m_keys.contains(key) || m_folders.contains(key))
            return true;
        // This key inside an existing key's folder.
        for (size_t i = key.find('/'); i != std::string::npos; i = key.find('/', i + 1)) {
            if (i > 0 && m_keys.contains(std::string_view(key).substr(0, i)))
                return true;
        }
        return false;
    }
    void add(std::string key)
    {
        if (key.empty())
            return;
        for (size_t i = key.find('/'); i != std::string::npos; i = key.find('/', i + 1)) {
            if (i > 0)
                m_folders.insert(std::string_view(key).substr(0, i));
        }
        m_keys.insert(key);
    }

private:
    FlatTextSet m_keys;
    FlatTextSet m_folders;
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

using IdSet = std::unordered_set<std::string_view>;

// The stored items that count, by id (a later item replaces an earlier one with its id):
// views of their ids into `stored`, which must not change while this is used.
std::unordered_map<std::string_view, size_t> index_stored(const std::vector<Item>& stored)
{
    std::unordered_map<std::string_view, size_t> by_id;
    by_id.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        by_id.insert_or_assign(stored[i].id, i);
    return by_id;
}

// A detected title keeps what the user changed about it; its stored record is used up.
void overlay_stored_fields(std::vector<Item>& detected, std::vector<Item>& stored, std::unordered_map<std::string_view, size_t>& by_id)
{
    for (auto& item : detected) {
        auto it = by_id.find(item.id);
        if (it == by_id.end())
            continue;
        Item& s = stored[it->second];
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
        by_id.erase(it);
    }
}

// The positions of the remaining stored items, oldest first (the id breaks ties), so
// the older of two duplicates is the one kept. Items are moved once, later, not sorted.
std::vector<size_t> oldest_first(const std::vector<Item>& stored, const std::unordered_map<std::string_view, size_t>& by_id)
{
    // Collected in file order, which a save leaves oldest first: then there is nothing to
    // sort, and a large library is not walked in the table's scattered order.
    std::vector<size_t> order;
    order.reserve(by_id.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        auto it = by_id.find(stored[i].id);
        if (it != by_id.end() && it->second == i)
            order.push_back(i);
    }
    auto older = [&](size_t a, size_t b) {
        const Item& x = stored[a];
        const Item& y = stored[b];
        return x.added_at != y.added_at ? x.added_at < y.added_at : x.id < y.id;
    };
    if (!std::is_sorted(order.begin(), order.end(), older))
        std::sort(order.begin(), order.end(), older);
    return order;
}

// Whole: everything a load works out. Kept: only what decides which items stay and in
// what order (linking changes no install path, and an item's source stays its own).
enum class Merge { Whole,
    Kept };

// Appends the stored items at `order` that neither repeat nor lie inside another item's
// path, each linked to the catalog title it matches when no other item holds that
// title's id; the others go to `unlisted` when given. Only catalog ids can be handed
// out, so only they are kept in the id sets (as views of the catalog's own texts).
void append_stored_items(std::vector<Item>& result, std::vector<Item>& stored, const std::vector<size_t>& order,
    const catalog::Catalog& catalog, const catalog::CatalogRoots& roots, const platform::DriveMap& drives, Merge merge,
    std::vector<Item>* unlisted)
{
    IdSet catalog_ids;
    catalog_ids.reserve(catalog.size());
    for (const auto& entry : catalog)
        catalog_ids.insert(entry.id);
    auto as_catalog_id = [&](const std::string& id) -> std::optional<std::string_view> {
        auto it = catalog_ids.find(id);
        return it == catalog_ids.end() ? std::nullopt : std::optional<std::string_view>(*it);
    };

    std::unordered_set<std::string> detected_keys; // an empty one counts here, not in `keys`
    IdSet detected_ids;
    PathKeys keys(result.size() + order.size());
    for (const auto& item : result) {
        std::string key = path_key(item.install_path, drives);
        detected_keys.insert(key);
        if (auto id = as_catalog_id(item.id))
            detected_ids.insert(*id);
        keys.add(std::move(key));
    }
    // The stored items carrying a catalog id: a link must not hand that id to another item.
    std::unordered_map<std::string_view, size_t> catalog_id_owners;
    for (size_t n = 0; n < order.size(); ++n) {
        if (auto id = as_catalog_id(stored[order[n]].id))
            catalog_id_owners.emplace(*id, n);
    }

    catalog::CatalogMatcher matcher(
        catalog, [&] { return roots; }, drives);
    IdSet used_catalog_ids;
    IdSet result_ids(detected_ids);
    result.reserve(result.size() + order.size());
    for (size_t n = 0; n < order.size(); ++n) {
        Item& s = stored[order[n]];
        std::string key = path_key(s.install_path, drives);
        if (detected_keys.count(key) || keys.overlaps(key)) {
            if (unlisted)
                unlisted->push_back(std::move(s));
            continue;
        }
        if (merge == Merge::Whole && s.source != "store" && !used_catalog_ids.count(s.id)) {
            const catalog::CatalogEntry* m = matcher.match(s.name, s.install_path);
            if (m && !detected_ids.count(m->id) && !used_catalog_ids.count(m->id) && !result_ids.count(m->id)) {
                auto owner = catalog_id_owners.find(m->id);
                bool taken_by_other = owner != catalog_id_owners.end() && owner->second != n;
                if (!taken_by_other) {
                    used_catalog_ids.insert(*as_catalog_id(m->id));
                    s.id = m->id;
                    s.name = m->name;
                    s.type = item_type_of(m->type);
                    s.gradient = { m->gradient_bottom, m->gradient_top };
                }
            }
        }
        if (merge == Merge::Whole)
            s.installed = exists_on_host(s.install_path, drives);
        keys.add(std::move(key));
        if (auto id = as_catalog_id(s.id))
            result_ids.insert(*id);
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

namespace {

// The detected titles merged with the stored items of `file`, ordered by addedAt; the
// stored items left out go to `unlisted` when given.
std::vector<Item> merge_items(const fs::path& folder, LibraryFileRead& file, const catalog::Catalog& catalog,
    const platform::RegistryStore* registry, Merge merge, std::vector<Item>* unlisted = nullptr)
{
    const auto drives = platform::current_drive_map();
    const platform::FolderListingScope listings; // a folder is listed once for the whole load
    const auto roots = catalog::resolve_catalog_roots(registry);

    std::vector<Item> result;
    for (auto& title : catalog::detect_catalog_titles(catalog, roots, drives))
        result.push_back(item_from_title(*title.entry, title.position, std::move(title.path)));

    std::vector<Item>& stored = file.data.items;
    std::vector<size_t> remaining;
    {
        auto by_id = index_stored(stored);
        overlay_stored_fields(result, stored, by_id);
        remaining = oldest_first(stored, by_id);
    }
    append_stored_items(result, stored, remaining, catalog, roots, drives, merge, unlisted);
    if (merge == Merge::Whole)
        attach_custom_sounds(result, folder);
    sort_by_added_at(result);
    return result;
}

} // namespace

Result<LibraryData> load_library(const Result<fs::path>& custom_dir, const platform::RegistryStore* registry, LoadDetails* details)
{
    std::optional<fs::path> folder;
    if (custom_dir.ok())
        folder = custom_dir.value();
    // One catalog read serves detection and linking: both steps see the same text.
    catalog::Catalog catalog = catalog::load_catalog(folder);
    if (!custom_dir.ok())
        return custom_dir.error();

    LibraryFileRead file = read_library_file(*folder / "data.velk");
    LibraryData out;
    out.items = merge_items(*folder, file, catalog, registry, Merge::Whole, &out.unlisted);
    out.settings = std::move(file.data.settings);
    if (details) {
        details->catalog = std::move(catalog);
        details->damage = std::move(file.damage);
        details->settings_read = file.settings_read;
    }
    return Result<LibraryData>(std::move(out));
}

Result<std::vector<Item>> load_store_items(const Result<fs::path>& custom_dir, const platform::RegistryStore* registry)
{
    if (!custom_dir.ok())
        return custom_dir.error();
    const fs::path path = *custom_dir / "data.velk";
    // Texts are stored verbatim (the format has no escapes), so an item whose source is
    // "store" puts that word in the file: without it there is nothing to parse.
    auto text = platform::read_whole_file(path.string());
    if (!text || text->find("store") == std::string::npos)
        return std::vector<Item> {};
    LibraryFileRead file = read_library_text(*text);
    text.reset();
    auto is_store = [](const Item& item) { return item.source == "store"; };
    if (std::none_of(file.data.items.begin(), file.data.items.end(), is_store))
        return std::vector<Item> {};
    std::vector<Item> items = merge_items(*custom_dir, file, catalog::load_catalog(*custom_dir), registry, Merge::Kept);
    std::erase_if(items, [&](const Item& item) { return !is_store(item); });
    return items;
}

} // namespace vendelo::library
