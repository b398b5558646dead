/*
 * Works on raw bytes without consulting a locale. The validity check, the repair and the trimming
 * step through the text with next_code_point; because a bad sequence still moves the position on,
 * their loops end on every input. Case folding comes in two forms that must agree, one byte by
 * byte and one on eight-byte words. The parsers of escapes and whole numbers read the entire text
 * or give nothing.
 */
#include "util/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vendelo::text {

namespace {

bool in(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

// The parameter's type picks the single-character overload of to_ascii_lower or to_ascii_upper,
// whose names also stand for the versions that take a whole text.
template<char (*map)(char)>
std::string each_byte(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = map(c);
    return out;
}


} // namespace

char to_ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_ascii_lower(std::string_view text) { return each_byte<to_ascii_lower>(text); }

char to_ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string to_ascii_upper(std::string_view text) { return each_byte<to_ascii_upper>(text); }

std::uint64_t ascii_lower_word(std::string_view text, std::size_t at)
{
    std::uint64_t w = 0;
    if (at + 8 <= text.size()) {
        std::memcpy(&w, text.data() + at, 8);
    } else {
        // Fewer than eight bytes are left, so they are gathered one at a time and the rest of the
        // word stays zero. Copying eight would read past the text.
        for (std::size_t i = at; i < text.size(); ++i)
            w |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * (i - at));
    }
    // Each ASCII capital gets 0x20 added, every other byte stays.
    std::uint64_t low7 = w & 0x7f7f7f7f7f7f7f7full;
    // No sum carries into the next byte, as low7 is at most 0x7f and 0x7f + 0x3f is 0xbe. 'Z'
    // gives 0x5a + 0x25 = 0x7f, top bit clear, while '[' gives 0x80.
    std::uint64_t above_z = low7 + 0x2525252525252525ull; // top bit set where the byte is above 'Z'
    std::uint64_t from_a = low7 + 0x3f3f3f3f3f3f3f3full;  // top bit set where it is 'A' or above
    // A byte of 0x80 or more lost its top bit in low7 and could pass for a capital; ~w rules it
    // out.
    std::uint64_t capital = from_a & ~above_z & ~w & 0x8080808080808080ull;
    // 0x80 >> 2 is 0x20, a bit that is clear in every capital, so 'A' (0x41) becomes 'a' (0x61).
    return w | (capital >> 2);
}

// Eight bytes at a time: registry key paths are long and compared often.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    // Needed before words are compared: the zero padding would make "a" equal to "a" followed by a
    // NUL.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i += 8) {
        if (ascii_lower_word(a, i) != ascii_lower_word(b, i))
            return false;
    }
    return true;
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string hex_lower(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

char32_t next_code_point(std::string_view text, std::size_t& i, bool* valid)
{
    // Reads at `i` without a check, so the caller must keep it below the size. Consuming the lead
    // first is what guarantees progress.
    auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    // The well-formed sequences: a lead's range fixes how many bytes follow and the range
    // of the first of them (which rules out overlong forms, surrogates and values past
    // U+10FFFF); later ones are 80..BF.
    struct Lead {
        unsigned char first, last;
        std::size_t trail;
        unsigned char low, high;
    };
    static constexpr Lead leads[] = {
        { 0xC2, 0xDF, 1, 0x80, 0xBF },
        { 0xE0, 0xE0, 2, 0xA0, 0xBF },
        { 0xE1, 0xEC, 2, 0x80, 0xBF },
        { 0xED, 0xED, 2, 0x80, 0x9F },
        { 0xEE, 0xEF, 2, 0x80, 0xBF },
        { 0xF0, 0xF0, 3, 0x90, 0xBF },
        { 0xF1, 0xF3, 3, 0x80, 0xBF },
        { 0xF4, 0xF4, 3, 0x80, 0x8F },
    };
    for (const Lead& form : leads) {
        if (!in(lead, form.first, form.last))
            continue;
        // Strips the length marker from the lead: with two trailing bytes the mask is 0x7F >> 3 =
        // 0x0F, so E2 82 AC starts from 2, goes to 0x82 and ends as 0x20AC.
        char32_t code = lead & (0x7F >> (form.trail + 1));
        unsigned char low = form.low, high = form.high;
        for (std::size_t k = 0; k < form.trail; ++k) {
            // The offending byte is not consumed, since it may start a character of its own: E2 82
            // 41 gives U+FFFD and leaves `i` at the 41.
            if (i >= text.size() || !in(static_cast<unsigned char>(text[i]), low, high))
                break;
            code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
            low = 0x80, high = 0xBF;
            if (k + 1 == form.trail)
                return code;
        }
        break;
    }
    // Set on failure and otherwise left alone, so one flag can cover many calls if it starts out
    // true.
    if (valid)
        *valid = false;
    return 0xFFFD;
}

bool is_valid_utf8(std::string_view text)
{
    bool valid = true;
    std::size_t i = 0;
    while (i < text.size() && valid) {
        if (static_cast<unsigned char>(text[i]) < 0x80)
            ++i;
        else
            next_code_point(text, i, &valid);
    }
    return valid;
}

std::string to_valid_utf8(std::string_view text)
{
    if (is_valid_utf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size())
        append_utf8(out, next_code_point(text, i));
    return out;
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!is_white_space(next_code_point(text, next)))
            break;
        start = next;
    }
    std::size_t end = start;
    std::size_t i = start;
    // Runs forward because UTF-8 is decoded from its lead byte. `end` follows each character that
    // is not white space: for " a b " it goes to 2, then 4, and the result is the three bytes "a
    // b".
    while (i < text.size()) {
        if (!is_white_space(next_code_point(text, i)))
            end = i;
    }
    return text.substr(start, end - start);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

bool has_edge_white_space(std::string_view text) { return trim(text).size() != text.size(); }

bool is_unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string percent_encode(std::string_view text, KeepByte keep)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested on the decoded byte, which catches %00 as well as a raw NUL.
        if (c == '\0')
            return std::nullopt;
        out += c;
    }
    return out;
}

std::string float_text(double value, const FloatStyle& style)
{
    if (std::isnan(value))
        return std::string(style.nan);
    if (std::isinf(value)) {
        std::string out(value > 0 ? "" : "-");
        return out.append(style.infinity);
    }
    char buffer[400]; // the longest fixed form of a double fits
    auto [end, ec] = style.exponent ? std::to_chars(buffer, buffer + sizeof buffer, value)
                                    : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    // A whole number beyond 64-bit integers would read back as an integer out of range.
    bool whole = out.find_first_of(".e") == std::string::npos;
    // With marking on, 3 is written "3.0"; a form such as "1e+20" has its 'e' and needs no mark.
    // The limit lies just under 2^63, about 9.223e18.
    if (whole && (style.mark_small_whole || std::fabs(value) >= 9.2e18))
        out += ".0";
    return out;
}

std::optional<std::uint64_t> decimal_number(std::string_view text)
{
    // from_chars into an unsigned type takes no sign and no blank, only digits.
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An overflow shows in `error`; "12x" parses as 12 but leaves `end` at the 'x', so it is
    // refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace vendelo::text
