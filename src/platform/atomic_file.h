// Replacing a file whole: the text goes to a temporary sibling, is flushed to
// disk, and the sibling is renamed over the target, so readers see either the
// old file or the new one, never a part.
#pragma once

#include "util/result.h"

#include <filesystem>
#include <string_view>

namespace vendelo::platform {

// Writes `text` to `temp` (created or emptied), syncs it and renames it to `target`.
// Errors are the system's text; a temporary left by a failed rename stays.
Status replace_file(const std::filesystem::path& target, const std::filesystem::path& temp, std::string_view text);

// The same with a temporary name of its own (target + "." + unique + ".tmp"), for
// writers that may run at the same time; the temporary is removed on failure.
Status replace_file_unique(const std::filesystem::path& target, std::string_view text);

} // namespace vendelo::platform
