/*
 * Reads data.velk into settings and items, and writes back the part that loading could not rebuild
 * from the catalog. On a save, the catalog becomes an index by id, each item is compared with its
 * entry, and pointers to the chosen items go to the codec, which turns them into one text. A
 * damage reason found by a read is handed back to the save, which then moves the old file aside
 * before replacing it. The save takes no lock itself, so the caller takes it with
 * lock_library_file before the read and keeps it until the save returns.
 */
#include "library/library_file.h"

#include "platform/atomic_file.h"
#include "platform/file_query.h"
#include "util/text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_set>

namespace vendelo::library {

namespace fs = std::filesystem;

CatalogIndex index_catalog_by_id(const catalog::Catalog& catalog)
{
    CatalogIndex index;
    // The gradient is stored bottom first, then top, the order loading gives a detected title;
    // swapped, an untouched item would look changed.
    for (const auto& entry : catalog)
        index[entry.id] = CatalogIndexEntry { entry.name, item_type_of(entry.type), { entry.gradient_bottom, entry.gradient_top } };
    return index;
}

bool item_needs_saving(const CatalogIndex& index, const Item& item)
{
    // With nothing to compare against, no item can be shown to be rebuildable, so all are kept.
    if (index.empty())
        return true;
    auto it = index.find(item.id);
    if (it == index.end())
        return true;
    // The catalog holds none of this: an item from another source, a hidden flag or a launch time
    // would be lost if not written.
    if (item.source != "catalog" || item.hidden || item.last_launched)
        return true;
    if (item.icon_path || item.logo_path || item.object_path)
        return true;
    if (item.logo_transform || item.object_transform || item.icon_transform)
        return true;
    const auto& entry = it->second;
    // What is left can be edited but also comes from the catalog, so it counts when it differs:
    // "Chess" renamed to "My Chess" is written, while an unchanged "Chess" is left for detection
    // to recreate.
    return item.name != entry.name || item.type != entry.type || item.gradient[0] != entry.gradient[0]
        || item.gradient[1] != entry.gradient[1];
}

Status ensure_asset_dirs(const fs::path& custom_dir)
{
    for (const char* sub : { "apps", "games" }) {
        std::error_code ec;
        fs::create_directories(custom_dir / sub, ec);
        if (ec)
            return Error(ec.message());
    }
    return {};
}

LibraryFileRead read_library_file(const fs::path& file, std::size_t max_bytes)
{
    LibraryFileRead out;
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling link counts as present and ends
    // up as damage when the read fails.
    auto status = fs::symlink_status(file, ec);
    // A query that fails hides what is there: count it as something being there.
    out.present = ec ? ec != std::errc::no_such_file_or_directory : status.type() != fs::file_type::not_found;
    if (!out.present)
        return out;
    auto text = platform::read_whole_file(file.string());
    if (!text) {
        out.damage = "it cannot be read";
        return out;
    }
    return read_library_text(*text, max_bytes);
}

LibraryFileRead read_library_text(std::string_view text, std::size_t max_bytes)
{
    LibraryFileRead out;
    out.present = true;
    if (!text::is_valid_utf8(text)) {
        out.damage = "it is not UTF-8";
        return out;
    }
    std::string damage;
    out.data = parse_library_data(text, &damage, max_bytes, &out.settings_read);
    // Left unset for a clean read, because save_library tests whether a reason exists, not whether
    // it has text: an empty one would move a good file aside.
    if (!damage.empty())
        out.damage = std::move(damage);
    return out;
}

namespace {

// "20250314T092653Z"
std::string utc_stamp()
{
    using namespace std::chrono;
    // Cut to whole seconds first, then split at midnight UTC into a date and a time of day.
    auto now = floor<seconds>(system_clock::now());
    auto day = floor<days>(now);
    year_month_day date(day);
    hh_mm_ss time(now - day);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
        static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()));
    return buffer;
}

// The unlisted items go back into the file beside the listed ones, in addedAt order:
// the load left them out, the user did not remove them. A listed item wins its id.
void select_unlisted(const LibraryData& library, const CatalogIndex& index, std::vector<const Item*>& selected)
{
    if (library.unlisted.empty())
        return;
    // Holds the ids of all listed items, even those the save skips, so an unlisted item cannot
    // come back under the id of a listed one.
    std::unordered_set<std::string_view> ids;
    ids.reserve(library.items.size() + library.unlisted.size());
    for (const auto& item : library.items)
        ids.insert(item.id);
    bool added = false;
    for (const auto& item : library.unlisted) {
        // The id is claimed after the saving test, so an unlisted item that needs no saving does
        // not block a later one with its id.
        if (item_needs_saving(index, item) && ids.insert(item.id).second) {
            selected.push_back(&item);
            added = true;
        }
    }
    // Appended items sit at the end until sorted; the stable sort keeps listed items ahead of
    // unlisted ones with the same addedAt.
    if (added)
        std::stable_sort(selected.begin(), selected.end(), [](const Item* a, const Item* b) { return a->added_at < b->added_at; });
}

} // namespace

Result<fs::path> set_aside_library_file(const fs::path& file, std::string_view why)
{
    // The stamp is taken once, so the attempts differ just in their suffix:
    // "data.velk.unreadable-20250314T092653Z", then the same with "-2".
    const std::string stem = file.filename().string() + ".unreadable-" + utc_stamp();
    // Every writer holds the library file lock, so a name found free stays free.
    for (int n = 1; n <= 1000; ++n) {
        fs::path aside = file.parent_path() / (n == 1 ? stem : stem + "-" + std::to_string(n));
        std::error_code ec;
        // A name whose state cannot be determined counts as taken, since the rename could replace
        // a file there.
        if (fs::symlink_status(aside, ec).type() != fs::file_type::not_found || (ec && ec != std::errc::no_such_file_or_directory))
            continue;
        fs::rename(file, aside, ec);
        if (ec == std::errc::no_such_file_or_directory)
            return aside; // gone already: nothing left to lose
        if (ec)
            return Error("cannot save the library: " + file.filename().string() + " did not read cleanly and cannot be moved aside: " + ec.message());
        std::fprintf(stderr, "%s did not read cleanly (%s); moved it aside as %s\n", file.string().c_str(), text::to_valid_utf8(why).c_str(),
            aside.filename().string().c_str());
        return aside;
    }
    return Error("cannot save the library: " + file.filename().string() + " did not read cleanly and no name is free to move it aside");
}

Result<platform::FileLock> lock_library_file(const fs::path& custom_dir)
{
    std::error_code ec;
    // The lock file lives in this folder, so the folder has to exist first.
    fs::create_directories(custom_dir, ec);
    if (ec)
        return Error(ec.message());
    // The lock is on a separate file because a save renames a new file over data.velk, and a lock
    // on that would stay with the replaced one.
    return platform::FileLock::acquire(custom_dir / "data.velk.lock");
}

Status save_library(const Result<fs::path>& custom_dir, const LibraryData& library, const catalog::Catalog* catalog,
    const std::optional<std::string>& damage, std::size_t max_bytes, fs::path* set_aside_as)
{
    if (!custom_dir.ok())
        return custom_dir.error();
    TRY_STATUS(ensure_asset_dirs(custom_dir.value()));
    catalog::Catalog loaded;
    if (!catalog) {
        loaded = catalog::load_catalog(custom_dir.value());
        catalog = &loaded;
    }
    CatalogIndex index = index_catalog_by_id(*catalog);
    // Pointers and id views into `library`, which must stay unchanged until the text is built.
    std::vector<const Item*> selected;
    selected.reserve(library.items.size());
    std::unordered_set<std::string_view> selected_ids;
    selected_ids.reserve(library.items.size());
    for (const auto& item : library.items) {
        if (!item_needs_saving(index, item))
            continue;
        // The catalog may list one id twice (under games and apps) and both be found on
        // disk. Loading rebuilds the later one from the catalog and gives a stored block
        // only to the first, so the later one is not written.
        if (!selected_ids.insert(item.id).second && item.source == "catalog" && index.count(item.id)) {
            std::fprintf(stderr, "library: a second catalog title with the id \"%s\" is not stored\n", text::to_valid_utf8(item.id).c_str());
            continue;
        }
        // A repeated id from outside the catalog gets here too, so the codec sees both items and
        // refuses the save instead of one vanishing silently.
        selected.push_back(&item);
    }
    select_unlisted(library, index, selected);
    fs::path target = custom_dir.value() / "data.velk";
    // Built before the disk file is touched: a refused text returns here with the old data.velk
    // still in place.
    std::string text = TRY(library_text_of(library.settings, selected, max_bytes));
    fs::path parent = target.parent_path();
    if (parent.empty())
        return Error("path has no parent");
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
        return Error(ec.message());
    // If the move fails, the save ends here and the damaged file is not overwritten.
    if (damage) {
        fs::path aside = TRY(set_aside_library_file(target, *damage));
        // Set before the write, so the caller learns the new name even when replacing the file
        // then fails.
        if (set_aside_as)
            *set_aside_as = std::move(aside);
    }
    return platform::replace_file(target, text);
}

} // namespace vendelo::library
