// Unicode text helpers (ICU underneath): full case mapping, White_Space trimming,
// the letters-and-digits filters the catalog and the library use, UTF-8 checks.
// Pure ASCII input takes a fast path with the same result.
#pragma once

#include <string>
#include <string_view>

namespace vendelo::text {

bool is_valid_utf8(std::string_view text);
// Invalid sequences become U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Full Unicode case mapping in the root locale ("ß" -> "SS", "İ" -> "i̇").
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

bool is_white_space(char32_t code_point);
// Without leading and trailing Unicode White_Space.
std::string_view trim(std::string_view text);
// Only White_Space (or empty).
bool is_blank(std::string_view text);
bool has_edge_white_space(std::string_view text);

// Keeps the characters with the Alphabetic property or a numeric general category
// (Nd, Nl, No), each lower-cased: "Counter-Strike 2" -> "counterstrike2".
std::string normalize_name(std::string_view text);
// The same filter without any case change.
std::string letters_and_digits(std::string_view text);

} // namespace vendelo::text
