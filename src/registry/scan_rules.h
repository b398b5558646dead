// The rules of the installed-program scan that stand on their own: the
// system-software filter, reading Steam app manifests, the icon text of an
// uninstall entry, and the name and path comparisons of the sort and the
// de-duplication.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vendelo::registry {

// The name contains one of the texts that mark system software (letter case counts).
bool is_system_program(std::string_view name);

// The second quoted token of the first line whose first token equals `key` without
// letter case, at any depth; no escapes; a token without its closing quote is dropped.
std::optional<std::string> read_acf_value(std::string_view manifest, std::string_view key);

// Both name the same folder: trimmed, without trailing "\" and "/", fully lower-cased.
bool paths_equal_ignore_case(std::string_view a, std::string_view b);
std::string scan_path_key(std::string_view path);

// The first sorts before the second: fully lower-cased, byte by byte, a prefix first.
bool compare_scan_names(std::string_view a, std::string_view b);

// The path a DisplayIcon value names: trimmed, cut before its last "," (an icon
// index), without leading and trailing double quotes. May be empty.
std::string display_icon_path(std::string_view display_icon);

std::string without_trailing_separators(std::string_view path);

} // namespace vendelo::registry
