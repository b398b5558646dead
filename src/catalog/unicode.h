// Unicode text helpers that need ICU's tables: full case mapping and the
// letters-and-digits filters the catalog and the library use (UTF-8 checks and
// White_Space are in util/text.h). Pure ASCII input takes a fast path with the same result.
#pragma once

#include <string>
#include <string_view>

namespace vendelo::text {

// Full Unicode case mapping in the root locale ("ß" -> "SS", "İ" -> "i̇").
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Keeps the characters with the Alphabetic property or a numeric general category
// (Nd, Nl, No), each lower-cased: "Counter-Strike 2" -> "counterstrike2".
std::string normalize_name(std::string_view text);
// The same filter without any case change.
std::string letters_and_digits(std::string_view text);

} // namespace vendelo::text
