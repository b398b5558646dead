// Writing extracted entries below a destination folder. No symbolic link below the
// folder is ever followed: a link found where a folder or the entry's own file belongs
// is replaced by that folder or file, so nothing an entry writes lands outside. The
// destination folder itself is taken as given (it may be a link the user chose).
#pragma once

#include "util/result.h"

#include <cstddef>
#include <filesystem>

namespace vendelo::zip {

class Reader;

// `relative` is a lexically normalised relative path (safe_entry_target's components).
// Errors carry the system's text.

// Creates the folder `relative` below `root`, with every folder on the way.
Status make_folder_inside(const std::filesystem::path& root, const std::filesystem::path& relative);

// Creates or truncates the file `relative` below `root` (its folders made as above) and
// streams entry `index` into it; the reader stops the entry at its declared size.
Status extract_inside(const Reader& reader, std::size_t index, const std::filesystem::path& root,
    const std::filesystem::path& relative);

} // namespace vendelo::zip
