// Replacing a file whole: the text goes to a temporary sibling, is flushed to
// disk, and the sibling is renamed over the target, so readers see either the
// old file or the new one, never a part.
#pragma once

#include "util/result.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace vendelo::platform {

struct ReplaceOptions {
    // The temporary sibling. Empty: a name of its own (target + "." + unique + ".tmp"),
    // for writers that may run at the same time; a fixed name suits writers that a lock
    // already keeps apart, since a copy left by a crash is then written over next time.
    std::filesystem::path temp;
    // The permissions the file gets when the temporary is created (before the umask).
    unsigned mode = 0644;
};

// Writes `text` to the temporary (created or emptied), syncs it and renames it to
// `target`. Errors are the system's text; a failed write or rename removes the temporary
// (or an empty folder standing in its place).
Status replace_file(const std::filesystem::path& target, std::string_view text, const ReplaceOptions& options = {});

// Creates `folder` (and its parents) when missing, then replaces `folder / name` as above.
Status replace_file_in(const std::filesystem::path& folder, const std::filesystem::path& name, std::string_view text);

// Removes the temporaries of their own name (target + "." + pid + "-" + n + ".tmp") that
// processes which are gone left directly in `folder`, for targets whose name ends in
// `target_suffix` (empty: any). A name whose process still runs is kept, whoever it is.
// Answers how many were removed; failures count as kept.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder, std::string_view target_suffix);
// The same for several suffixes in one listing of `folder`: element i counts what was
// removed for `target_suffixes[i]` (a name counts for the first suffix it matches).
std::vector<std::size_t> remove_stale_temporaries(const std::filesystem::path& folder,
    std::span<const std::string_view> target_suffixes);

} // namespace vendelo::platform
