// Writing extracted entries below a destination folder. What a link below the folder
// means is the caller's rule (LinkRule); either way a link at an entry's own file name is
// replaced by the file, never written through, and the destination folder itself is taken
// as given (it may be a link the user chose).
#pragma once

#include "util/result.h"

#include <cstddef>
#include <filesystem>

namespace vendelo::zip {

class Reader;

// A link found below the destination where a folder belongs.
enum class LinkRule {
    // The folder is Vendelo's own (an install folder): the link is replaced by a real folder.
    replace,
    // The folder is the user's (the custom folder, an archive's destination): the link stays;
    // entries below it are written through it when it leads to a folder the user owns, and
    // are skipped otherwise (dangling, not a folder, someone else's).
    keep_owned,
};

enum class Outcome { written,
    skipped };

// `relative` is a lexically normalised relative path (safe_entry_target's components).
// Errors carry the system's text.

// Creates the folder `relative` below `root`, with every folder on the way.
Result<Outcome> make_folder_inside(const std::filesystem::path& root, const std::filesystem::path& relative,
    LinkRule links = LinkRule::replace);

// Creates or truncates the file `relative` below `root` (its folders made as above) and
// streams entry `index` into it; the reader stops the entry at its declared size.
Result<Outcome> extract_inside(const Reader& reader, std::size_t index, const std::filesystem::path& root,
    const std::filesystem::path& relative, LinkRule links = LinkRule::replace);

} // namespace vendelo::zip
