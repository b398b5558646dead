// Byte-level text rules every module shares: strict UTF-8, the Unicode White_Space
// property, ASCII case folding, percent-encoding, numbers as text. No locale and no ICU; the case mappings that need
// Unicode tables live with the catalog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vendelo::text {

// Decodes the code point at `i` and moves `i` past it. Strict (no overlong forms, no
// surrogates, nothing above U+10FFFF); an ill-formed sequence gives U+FFFD and moves
// past its longest valid beginning (at least one byte), as ICU and browsers count.
char32_t next_code_point(std::string_view text, std::size_t& i, bool* valid = nullptr);

bool is_valid_utf8(std::string_view text);
// Appends a code point (not a surrogate, at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);
// Invalid sequences become U+FFFD.
std::string to_valid_utf8(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t code_point);
// Without leading and trailing White_Space.
std::string_view trim(std::string_view text);
// Only White_Space (or empty).
bool is_blank(std::string_view text);
bool has_edge_white_space(std::string_view text);

// ASCII case folding: A-Z become a-z, every other byte stays.
char to_ascii_lower(char c);
std::string to_ascii_lower(std::string_view text);
// And the other way: a-z become A-Z.
char to_ascii_upper(char c);
std::string to_ascii_upper(std::string_view text);
// Equal once both are folded.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
// Bytes [at, at + 8) of `text` folded, as one word (zero bytes past its end): for hashing
// long keys without folded copies. Equal folded texts give equal words.
std::uint64_t ascii_lower_word(std::string_view text, std::size_t at);

// 0-15, or -1 for a character that is not a hex digit.
int hex_digit(char c);
// Two lower-case hex digits for every byte.
std::string hex_lower(std::string_view bytes);

// A-Z a-z 0-9 - . _ ~
bool is_unreserved(unsigned char byte);
// Every byte `keep` refuses becomes %XX (upper-case hex); callers choose the set.
using KeepByte = bool (*)(unsigned char);
std::string percent_encode(std::string_view text, KeepByte keep = is_unreserved);
// Nothing for a malformed escape or a NUL byte.
std::optional<std::string> percent_decode(std::string_view text);

// A double as the shortest text that reads back to it. The places that write numbers
// differ only in the choices below.
struct FloatStyle {
    bool exponent = false;        // the shorter of fixed and exponent form; else always fixed
    bool mark_small_whole = true; // "1.0" for whole numbers (beyond 64-bit integers always)
    std::string_view nan = "NaN";
    std::string_view infinity = "inf"; // negative: "-" and this
};
std::string float_text(double value, const FloatStyle& style = {});

// A text of ASCII digits only, read whole as a number: none for an empty text, a sign, a
// blank or anything past the digits, or a value beyond 64 bits. Leading zeros are read.
std::optional<std::uint64_t> decimal_number(std::string_view text);

} // namespace vendelo::text
