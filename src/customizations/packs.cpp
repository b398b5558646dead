#include "customizations/packs.h"

#include "archive/zip_tree.h"
#include "catalog/unicode.h"
#include "core/app.h"
#include "customizations/art.h"
#include "library/library_file.h"
#include "library/library_store.h"
#include "platform/exclusive_file.h"
#include "util/text.h"
#include "zip/entry_output.h"
#include "zip/entry_path.h"
#include "zip/reader.h"
#include "zip/writer.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <unordered_set>

namespace vendelo::customizations {

namespace fs = std::filesystem;

namespace {

const zip::EntryOptions deflate_6 { zip::Method::Deflate, 6 };
constexpr std::string_view entry_prefix = "custom/";
constexpr std::string_view library_file = "data.velk";
// A pack comes from outside: its library text is held to the velk reader's usual 16 MiB,
// not the larger bound of the library file itself, so an entry cannot make us inflate more.
constexpr std::uint64_t max_library_bytes = 16 * 1024 * 1024;

std::optional<std::string> not_blank(const std::optional<std::string>& text)
{
    if (!text || text::is_blank(*text))
        return std::nullopt;
    return text;
}

std::uint64_t library_item_count(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return 0;
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad() || !text::is_valid_utf8(text))
        return 0;
    return library::parse_library_data(text).items.size();
}

// Files directly in the folder, sounds and the rest, as the pack will hold them: a link
// counts only when it names a file inside the custom folder `root` (canonical), the only
// links packed. A missing folder counts nothing.
Status count_art(const fs::path& folder, const fs::path& root, PackCounts& counts)
{
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return {};
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        bool link = it->is_symlink(ec);
        if (ec)
            break;
        if (link) {
            // A link the pack leaves out (dangling, outside, a loop) counts nothing.
            if (archive::link_leads_inside(it->path(), root) && fs::is_regular_file(it->path(), ec))
                ++(is_sound_file(it->path()) ? counts.sounds : counts.assets);
            ec.clear();
            continue;
        }
        bool file = it->is_regular_file(ec);
        if (ec)
            break;
        if (file)
            ++(is_sound_file(it->path()) ? counts.sounds : counts.assets);
    }
    if (ec)
        return Error(ec.message());
    return {};
}

// What belongs to one machine, never to a pack: the Store's downloads and the documents it
// trusts (a planted package and a store.velk naming its digest would install unasked), the
// icons extracted from this machine's paths, and the library's lock, set-aside and
// temporary files. All sit at the top of the folder; `relative` is a normalised path below it.
bool machine_local(std::string_view relative)
{
    std::string_view top = relative.substr(0, relative.find('/'));
    if (top == "downloads" || top == "icon-cache" || top == "store.velk" || top == "catalog.velk")
        return true;
    if (top == "data.velk.lock" || top.starts_with("data.velk.unreadable-"))
        return true;
    return top.ends_with(".tmp");
}

// What the pack's counts describe: files directly in apps/ and games/.
bool is_counted_art(std::string_view relative)
{
    auto slash = relative.find('/');
    if (slash == std::string_view::npos || relative.find('/', slash + 1) != std::string_view::npos)
        return false;
    std::string_view top = relative.substr(0, slash);
    return top == "apps" || top == "games";
}

} // namespace

Status export_pack(const Result<fs::path>& custom_dir, const ExportOptions& options)
{
    fs::path folder = TRY(custom_dir);
    ExportManifest manifest;
    manifest.counts.items = library_item_count(folder / library_file);
    std::error_code ec;
    // The walk judges links against where the folder really is; so do the counts.
    fs::path root = fs::canonical(folder, ec);
    if (!ec) {
        TRY_STATUS(count_art(folder / "apps", root, manifest.counts));
        TRY_STATUS(count_art(folder / "games", root, manifest.counts));
    }
    manifest.created_at = rfc3339_utc(options.now);
    manifest.author = not_blank(options.author);
    manifest.description = not_blank(options.description);

    TRY_STATUS(platform::check_output_file(options.output_path));
    auto writer = TRY(zip::Writer::create_file(options.output_path));
    TRY_STATUS(writer.add_bytes("manifest.json", serialize_export_manifest(manifest).dump(2), deflate_6));
    if (fs::is_directory(folder, ec)) {
        archive::TreeOptions tree;
        tree.file_options = deflate_6;
        tree.listing_error = "failed to read custom directory";
        tree.excluded = options.output_path; // a pack saved inside the folder never packs itself
        tree.leave_out = [](std::string_view relative, bool) { return machine_local(relative); };
        TRY_STATUS(archive::add_tree_to_zip(writer, folder, entry_prefix.substr(0, entry_prefix.size() - 1), tree));
    }
    return writer.finish();
}

Result<ExportManifest> preview_pack(const fs::path& pack)
{
    TRY_STATUS(platform::check_input_file(pack));
    auto reader = TRY(zip::Reader::open_file(pack));
    return read_pack_manifest(reader);
}

Result<ImportCounts> import_pack(App& app, const fs::path& pack, bool overwrite)
{
    TRY_STATUS(platform::check_input_file(pack));
    auto reader = TRY(zip::Reader::open_file(pack));
    auto folder = TRY(app.custom_dir());
    TRY_STATUS(library::ensure_asset_dirs(folder));

    ImportCounts counts;
    std::optional<std::string> library_text;
    for (std::size_t index = 0; index < reader.entry_count(); ++index) {
        const zip::Entry& entry = reader.entry(index);
        std::string_view name = entry.name;
        if (!name.starts_with(entry_prefix) || name.size() == entry_prefix.size() || entry.is_directory())
            continue;
        std::string_view relative = name.substr(entry_prefix.size());
        if (relative == library_file) {
            auto bytes = TRY(reader.extract_to_memory(index, max_library_bytes));
            std::string text(bytes.begin(), bytes.end());
            if (!text::is_valid_utf8(text))
                return Error("invalid UTF-8 in custom/data.velk");
            library_text = std::move(text);
            continue;
        }
        auto target = zip::safe_entry_target(folder, relative);
        if (!target)
            continue;
        fs::path inside = target->lexically_relative(folder);
        // The library file changes only through the locked merge below, never in place.
        if (inside == library_file)
            continue;
        const std::string relative_path = inside.generic_string();
        if (machine_local(relative_path)) {
            ++counts.skipped;
            continue;
        }
        std::error_code ec;
        if (!overwrite && fs::symlink_status(*target, ec).type() != fs::file_type::not_found)
            continue;
        // The user's folder: a link there (art moved to another disk) stays and is written through.
        if (TRY(zip::extract_inside(reader, index, folder, inside, zip::LinkRule::keep_owned)) == zip::Outcome::skipped) {
            ++counts.skipped;
            continue;
        }
        if (is_counted_art(relative_path))
            ++(is_sound_file(*target) ? counts.sounds : counts.assets);
    }
    if (!library_text)
        return counts;

    library::LibraryData from_pack = library::parse_library_data(*library_text);
    std::uint64_t items = 0;
    TRY_STATUS(library::modify(app, [&](library::LibraryData& library) {
        items = 0;
        if (overwrite)
            library.settings = from_pack.settings;
        std::unordered_set<std::string> existing;
        for (const auto& item : library.items)
            existing.insert(item.id);
        for (const auto& item : from_pack.items) {
            if (!overwrite && existing.contains(item.id))
                continue;
            library::replace_item_by_id(library, item);
            ++items;
        }
        return Status {};
    }));
    counts.items = items;
    return counts;
}

Json serialize_import_result(const ImportCounts& counts)
{
    Json object = Json::object();
    object["success"] = true;
    object["itemsImported"] = counts.items;
    object["assetsImported"] = counts.assets;
    object["soundsImported"] = counts.sounds;
    if (counts.skipped != 0)
        object["skipped"] = counts.skipped;
    return object;
}

} // namespace vendelo::customizations
