#include "icons/icon_cache.h"

#include "icons/cache_name.h"
#include "platform/atomic_file.h"
#include "platform/drive_map.h"
#include "platform/file_query.h"

#include <array>
#include <mutex>
#include <string>
#include <system_error>

namespace vendelo::icons {

namespace fs = std::filesystem;

namespace {

// Two requests for the same id and path share one temporary name; holding a lock per
// name while writing and renaming keeps one from renaming the other's half-written file.
std::mutex& write_lock_for(const fs::path& cache_file)
{
    static std::array<std::mutex, 32> locks;
    return locks[std::hash<std::string> {}(cache_file.native()) % locks.size()];
}

} // namespace

Result<fs::path> icon_cache_path(const fs::path& custom_dir, std::string_view id, std::string_view exe_path)
{
    fs::path folder = custom_dir / "icon-cache";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return Error(error.message());
    return folder / cache_file_name(id, exe_path);
}

Result<std::optional<fs::path>> cached_exe_icon(const fs::path& custom_dir, std::string_view id,
    std::string_view exe_path, const IconExtractor& extract)
{
    fs::path cache_file = TRY(icon_cache_path(custom_dir, id, exe_path));
    if (platform::path_exists(cache_file.native()))
        return std::optional(cache_file);
    // Items added from a Wine scan keep their drive-letter paths.
    std::string exe = platform::host_form(exe_path);
    // A NUL cannot be part of a path: the system would see only the text before it.
    if (exe.find('\0') != std::string::npos || !platform::path_exists(exe))
        return std::optional<fs::path>();
    auto png = extract(fs::path(exe));
    if (!png)
        return std::optional<fs::path>();

    fs::path temp = cache_file;
    temp.replace_extension(".png.tmp");
    std::lock_guard hold(write_lock_for(cache_file));
    std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
    if (!platform::replace_file(cache_file, bytes, { .temp = temp }).ok())
        return std::optional<fs::path>();
    return std::optional(cache_file);
}

} // namespace vendelo::icons
