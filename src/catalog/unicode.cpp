#include "catalog/unicode.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/locid.h>

namespace vendelo::text {

namespace {

bool is_ascii(std::string_view text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

// Decodes one code point at i (advancing i); invalid sequences give U+FFFD and advance one byte.
char32_t next_code_point(std::string_view text, size_t& i, bool* valid = nullptr)
{
    UChar32 c = 0;
    int32_t index = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
    i = static_cast<size_t>(index);
    if (c < 0) {
        if (valid)
            *valid = false;
        return 0xFFFD;
    }
    return static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c)
{
    uint8_t buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
    if (!error)
        out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

bool is_kept(char32_t c)
{
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC))
        return true;
    int8_t category = u_charType(static_cast<UChar32>(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::string map_case(std::string_view text, bool upper)
{
    if (is_ascii(text)) {
        std::string out(text);
        for (auto& c : out) {
            if (upper && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (!upper && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (upper)
        s.toUpper(icu::Locale::getRoot());
    else
        s.toLower(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

} // namespace

bool is_valid_utf8(std::string_view text)
{
    bool valid = true;
    size_t i = 0;
    while (i < text.size() && valid) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        next_code_point(text, i, &valid);
    }
    return valid;
}

std::string to_valid_utf8(std::string_view text)
{
    if (is_valid_utf8(text))
        return std::string(text);
    std::string out;
    size_t i = 0;
    while (i < text.size())
        append_utf8(out, next_code_point(text, i));
    return out;
}

std::string to_lower(std::string_view text) { return map_case(text, false); }
std::string to_upper(std::string_view text) { return map_case(text, true); }

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view trim(std::string_view text)
{
    if (is_ascii(text)) {
        // White_Space in ASCII: tab, line feed, vertical tab, form feed, carriage return, space.
        auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        size_t b = 0, e = text.size();
        while (b < e && space(text[b]))
            ++b;
        while (e > b && space(text[e - 1]))
            --e;
        return text.substr(b, e - b);
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t next = start;
        char32_t c = next_code_point(text, next);
        if (!is_white_space(c))
            break;
        start = next;
    }
    size_t end = start;
    size_t i = start;
    while (i < text.size()) {
        char32_t c = next_code_point(text, i);
        if (!is_white_space(c))
            end = i;
    }
    return text.substr(start, end - start);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

bool has_edge_white_space(std::string_view text) { return trim(text).size() != text.size(); }

std::string normalize_name(std::string_view text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'))
                out += static_cast<char>(b);
            else if (b >= 'A' && b <= 'Z')
                out += static_cast<char>(b - 'A' + 'a');
            continue;
        }
        size_t start = i;
        char32_t c = next_code_point(text, i);
        if (is_kept(c))
            out += map_case(text.substr(start, i - start), false);
    }
    return out;
}

std::string letters_and_digits(std::string_view text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        char32_t c = next_code_point(text, i);
        if (c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) : is_kept(c))
            out.append(text.substr(start, i - start));
    }
    return out;
}

} // namespace vendelo::text
