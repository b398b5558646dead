// Entry names of packed files: path components as UTF-8.
#pragma once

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

} // namespace vendelo::archive
