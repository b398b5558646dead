// Replacing a file whole: the text goes to a temporary sibling, is flushed to
// disk, and the sibling is renamed over the target, so readers see either the
// old file or the new one, never a part. A temporary of its own is named as
// make_temporary_name makes it, so the start-up sweep finds those a crash left.
#pragma once

#include "platform/temporary_name.h"
#include "util/result.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace vendelo::platform {

struct ReplaceOptions {
    // The temporary sibling. Empty: a name of its own (make_temporary_name's),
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

} // namespace vendelo::platform
