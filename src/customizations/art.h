// The user's own art for library items, kept in the custom folder: custom/games for
// items of type GAME, custom/apps for the rest, one file per copy named
// "<item id>_<asset type>_<milliseconds>.<extension>". Stateless; touches only files.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vendelo::customizations {

// Copies `source` into the art folder of `item_type` (made with its parents) under a new
// name stamped `now_ms`, keeping the source's modification time, which the search ranks
// by. An id or asset type that would put the name outside that folder is refused.
Result<std::filesystem::path> copy_asset(const std::filesystem::path& custom_dir, const std::filesystem::path& source,
    std::string_view item_id, std::string_view asset_type,
    std::string_view item_type, std::uint64_t now_ms);

// Removes one file strictly inside the custom folder. Nothing at the path is no error,
// checked first (art paths may be web addresses, and the folder need not be known for
// them); then the folder's error, if any, or the refusal of a path outside it. A final
// symbolic link is removed itself, never what it points to.
Status delete_asset(const Result<std::filesystem::path>& custom_dir, const std::filesystem::path& path);

// The newest "<id>_<kind>_" file: kind "icon" in custom/apps, "object" in custom/games;
// ties go to the first one listed. Nothing for another kind or an unreadable folder.
std::optional<std::filesystem::path> find_custom_asset(const std::filesystem::path& custom_dir, std::string_view id,
    std::string_view kind);

// The extension, lower-cased, is mp3, wav, ogg or m4a.
bool is_sound_file(const std::filesystem::path& path);

// Milliseconds since 1970 by the system clock, 0 before it.
std::uint64_t now_milliseconds();

} // namespace vendelo::customizations
