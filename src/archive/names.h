// Entry names of packed files: path components as UTF-8.
#pragma once

#include "util/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vendelo::archive {

// `bytes` as UTF-8, each maximal ill-formed subsequence replaced by one U+FFFD
// (the Unicode standard's recommended practice).
std::string lossy_utf8(std::string_view bytes);

// The entry name a source path is packed under: its last component, ignoring
// empty and "." components. None for a path without one: "", "/", ".", a path
// ending in "..", or a drive such as "C:" or "C:\".
std::optional<std::string> source_entry_name(std::string_view source);

// Unpacking takes "\" in an entry name for a separator, as Windows names it, so a Linux
// file name holding one would come back as a folder and a file: such a name is refused,
// "cannot pack a name holding \: <path>".
Status check_packable_name(std::string_view name, const std::filesystem::path& path);

} // namespace vendelo::archive
