#include "customizations/art.h"

#include "catalog/unicode.h"
#include "util/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <unistd.h>

namespace vendelo::customizations {

namespace fs = std::filesystem;

namespace {

// The extension without its dot, or nothing.
std::optional<std::string> extension_text(const fs::path& path)
{
    std::string extension = path.extension().string();
    if (extension.size() <= 1 || !text::is_valid_utf8(extension))
        return std::nullopt;
    return text::to_lower(std::string_view(extension).substr(1));
}

// One part of a file name: no separator of either system, no drive colon (names travel
// to Windows in packs), no NUL that would cut the name short, and not "." or "..".
bool is_name_part(std::string_view part)
{
    return part.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos && part != "." && part != "..";
}

// `inner` is `outer` or lies below it; both canonical, without a trailing separator.
bool is_within(const fs::path& inner, const fs::path& outer)
{
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

} // namespace

std::uint64_t now_milliseconds()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

Result<fs::path> copy_asset(const fs::path& custom_dir, const fs::path& source, std::string_view item_id,
    std::string_view asset_type, std::string_view item_type, std::uint64_t now_ms)
{
    if (!is_name_part(item_id) || !is_name_part(asset_type))
        return Error("art name would leave its folder: " + std::string(item_id) + "_" + std::string(asset_type));

    fs::path folder = custom_dir / (text::to_upper(item_type) == "GAME" ? "games" : "apps");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return Error(ec.message());

    std::string name = std::string(item_id) + "_" + std::string(asset_type) + "_" + std::to_string(now_ms) + "."
        + extension_text(source).value_or("png");
    fs::path target = folder / name;
    if (source.native().find('\0') != std::string::npos)
        return Error("copy failed: " + std::generic_category().message(EINVAL));
    // A link planted at the name is replaced, not written through.
    if (fs::is_symlink(fs::symlink_status(target, ec)))
        fs::remove(target, ec);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return Error("copy failed: " + ec.message());
    // The search for an item's newest art ranks by this time.
    auto modified = fs::last_write_time(source, ec);
    if (!ec)
        fs::last_write_time(target, modified, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(target, ignored);
        return Error("copy failed: " + ec.message());
    }
    return target;
}

Status delete_asset(const Result<fs::path>& custom_dir, const fs::path& path)
{
    // No file has an empty name or one with a NUL in it.
    if (path.empty() || path.native().find('\0') != std::string::npos)
        return {};
    std::error_code ec;
    fs::path normal = fs::absolute(path, ec).lexically_normal();
    if (ec)
        return Error(ec.message());
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path(); // "games/" names the folder games
    // The link itself counts, not what it points to.
    if (!fs::exists(fs::symlink_status(normal, ec)) && ec.value() != EACCES)
        return {};
    if (!custom_dir.ok())
        return custom_dir.error();

    fs::path name = normal.filename();
    fs::path parent = fs::weakly_canonical(normal.parent_path(), ec);
    fs::path root = ec ? fs::path() : fs::weakly_canonical(*custom_dir, ec);
    if (!root.has_filename())
        root = root.parent_path();
    if (ec || root.empty() || name.empty() || name == "." || name == ".." || !is_within(parent, root))
        return Error("refusing to delete a file outside the custom folder: " + path.string());

    fs::path target = parent / name;
    if (::unlink(target.c_str()) != 0)
        return Error(std::generic_category().message(errno));
    return {};
}

std::optional<fs::path> find_custom_asset(const fs::path& custom_dir, std::string_view id, std::string_view kind)
{
    const char* sub_folder = kind == "icon" ? "apps" : kind == "object" ? "games"
                                                                        : nullptr;
    if (!sub_folder)
        return std::nullopt;
    std::string prefix = std::string(id) + "_" + std::string(kind) + "_";

    std::error_code ec;
    fs::directory_iterator entries(custom_dir / sub_folder, ec);
    if (ec)
        return std::nullopt;
    std::optional<fs::path> newest;
    fs::file_time_type newest_time;
    for (; entries != fs::directory_iterator(); entries.increment(ec)) {
        if (ec)
            break;
        std::string name = entries->path().filename().string();
        if (!name.starts_with(prefix) || !text::is_valid_utf8(name))
            continue;
        std::error_code time_ec;
        auto modified = entries->last_write_time(time_ec);
        if (time_ec)
            continue;
        if (!newest || modified > newest_time) {
            newest = entries->path();
            newest_time = modified;
        }
    }
    return newest;
}

bool is_sound_file(const fs::path& path)
{
    static constexpr std::array<std::string_view, 4> sounds = { "mp3", "wav", "ogg", "m4a" };
    auto extension = extension_text(path);
    return extension && std::find(sounds.begin(), sounds.end(), *extension) != sounds.end();
}

} // namespace vendelo::customizations
