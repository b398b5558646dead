/*
 * Case mapping and name filtering for UTF-8 text, with ICU supplying the character data. Both
 * filters walk the text one code point at a time and share one test for what to keep; they differ
 * in that one lower-cases what it keeps and the other copies the original bytes.
 */
#include "catalog/unicode.h"

#include "util/text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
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

// Numbers need the category test because digits are not Alphabetic; "½", for example, is kept as
// an Other_Number.
bool is_kept(char32_t c)
{
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC))
        return true;
    int8_t category = u_charType(static_cast<UChar32>(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

// Maps the text as a whole, since the result can differ in length from the input. ASCII skips the
// round trip through UTF-16.
std::string map_case(std::string_view text, bool upper)
{
    if (is_ascii(text))
        return upper ? text::to_ascii_upper(text) : text::to_ascii_lower(text);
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

std::string to_lower(std::string_view text) { return map_case(text, false); }
std::string to_upper(std::string_view text) { return map_case(text, true); }

std::string normalize_name(std::string_view text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'))
                out += text::to_ascii_lower(static_cast<char>(b));
            continue;
        }
        // next_code_point moves i past the character, so start to i spans its bytes.
        size_t start = i;
        char32_t c = next_code_point(text, i);
        // Each character is lower-cased without its neighbours, so a capital sigma gives "σ" even
        // at the end of a word.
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
