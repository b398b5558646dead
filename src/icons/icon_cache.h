// The icon cache: <custom folder>/icon-cache/<id part>-<hash8>.png, filled on first request
// and never expired. A file, once in place, answers every later request for the same id and
// path, even after the executable changed or went away.
#pragma once

#include "icons/extract.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vendelo::icons {

// The cache file's path for the id and the path text as sent, after creating icon-cache
// with its missing parents; the error's text when that fails.
Result<std::filesystem::path> icon_cache_path(const std::filesystem::path& custom_dir, std::string_view id,
    std::string_view exe_path);

// A whole request: the cached file when something exists at its path; otherwise nothing
// when nothing exists at `exe_path` (a drive-letter path through the drive map) or
// `extract` gives nothing; otherwise the PNG written to "<name>.png.tmp" and renamed into
// place (on failure the temporary is removed and the answer is nothing). An error only when the cache folder cannot be made.
Result<std::optional<std::filesystem::path>> cached_exe_icon(const std::filesystem::path& custom_dir,
    std::string_view id, std::string_view exe_path,
    const IconExtractor& extract = extract_icon_png);

} // namespace vendelo::icons
