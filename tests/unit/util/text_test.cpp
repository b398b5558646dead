#include "util/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace vendelo::text {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

std::string times(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// One U+FFFD per longest valid beginning of an ill-formed sequence, as ICU and the
// WHATWG decoder count them, so a repaired name reads the same everywhere.
TEST(Utf8, ValidatesAndRepairs)
{
    struct Case {
        std::string in;
        std::string repaired; // equal to `in` exactly when it is valid
    } cases[] = {
        { "", "" },
        { "caf\xC3\xA9", "caf\xC3\xA9" },
        { "\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80" },
        { "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF" },                 // U+10FFFF
        { "\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80" }, // either side of the surrogates
        { "a\xFF"
          "b",
            "a" + fffd + "b" },
        { "\x80", fffd },
        { "\xC0\xAF", times(fffd, 2) },         // overlong
        { "\xC1\xBF", times(fffd, 2) },         // overlong
        { "\xE0\x80\xAF", times(fffd, 3) },     // overlong
        { "\xF0\x80\x80\xAF", times(fffd, 4) }, // overlong
        { "\xED\xA0\x80", times(fffd, 3) },     // a surrogate
        { "\xF4\x90\x80\x80", times(fffd, 4) }, // past U+10FFFF
        { "\xF5\x80\x80\x80", times(fffd, 4) },
        { "\xE2\x82", fffd }, // cut short at the end
        { "\xE2\x82"
          "a",
            fffd + "a" },
        { "\xF0\x9F\x98"
          "x\xC3",
            fffd + "x" + fffd },
        { "\xE2\x82\xE2\x82\xAC", fffd + "\xE2\x82\xAC" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.repaired) << c.in;
        EXPECT_EQ(to_valid_utf8(c.in), c.repaired) << c.in;
    }
}

TEST(Utf8, NextCodePointSteps)
{
    const std::string s = "a\xC3\xA9\xE2\x82\xFF\xF0\x9F\x98\x80";
    std::size_t i = 0;
    bool valid = true;
    EXPECT_EQ(next_code_point(s, i, &valid), U'a');
    EXPECT_EQ(next_code_point(s, i, &valid), U'\u00E9');
    EXPECT_TRUE(valid);
    EXPECT_EQ(next_code_point(s, i, &valid), U'\uFFFD');
    EXPECT_EQ(i, 5u);
    EXPECT_FALSE(valid);
    EXPECT_EQ(next_code_point(s, i), U'\uFFFD');
    EXPECT_EQ(next_code_point(s, i), U'\U0001F600');
    EXPECT_EQ(i, s.size());
}

TEST(WhiteSpace, TrimsTheUnicodeProperty)
{
    struct Case {
        std::string in;
        std::string trimmed;
    } cases[] = {
        { "", "" },
        { "  a b  ", "a b" },
        { "\t\n\v\f\r x \r\n", "x" },
        { "\xE3\x80\x80Name\xC2\xA0", "Name" },                       // U+3000, U+00A0
        { "\xC2\x85x\xE2\x80\xA8\xE2\x80\xAF\xE2\x81\x9F", "x" },     // U+0085, U+2028, U+202F, U+205F
        { "\xE1\x9A\x80\xE2\x80\x80y\xE2\x80\x8A", "y" },             // U+1680, U+2000, U+200A
        { "\xE2\x80\x8Bz\xEF\xBB\xBF", "\xE2\x80\x8Bz\xEF\xBB\xBF" }, // zero-width space and BOM are not White_Space
        { "\xE1\xA0\x8E", "\xE1\xA0\x8E" },                           // nor U+180E
        { " \xFF ", "\xFF" },
        { " \xE2\x80 ", "\xE2\x80" },
        { " \xC2\xA0\t", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim(c.in), c.trimmed) << c.in;
        EXPECT_EQ(is_blank(c.in), c.trimmed.empty()) << c.in;
        EXPECT_EQ(has_edge_white_space(c.in), c.trimmed != c.in) << c.in;
    }
}

// Only A-Z fold, in every byte of a word: '@' and '[' beside them, and bytes whose low
// seven bits spell a capital (0xC1 is not 'A').
TEST(AsciiCase, FoldsOnlyAsciiCapitals)
{
    EXPECT_EQ(to_ascii_lower("AZaz@[`{09 \xC1\xDA\xC3\x84"), "azaz@[`{09 \xC1\xDA\xC3\x84");
    EXPECT_EQ(to_ascii_upper("AZaz@[`{09 \xE1\xFA\xC3\xA4"), "AZAZ@[`{09 \xE1\xFA\xC3\xA4");
    for (int byte = 0; byte < 256; ++byte) {
        char c = static_cast<char>(byte);
        char folded = (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte + 32) : c;
        EXPECT_EQ(to_ascii_lower(c), folded) << byte;
        EXPECT_EQ(to_ascii_upper(c), (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 32) : c) << byte;
        for (std::size_t at : { 0u, 7u, 8u, 12u }) { // first, last, and past the first word, and in a tail
            std::string a(13, 'q'), b(13, 'q');
            a[at] = c;
            b[at] = folded;
            EXPECT_TRUE(equals_ignoring_ascii_case(a, b)) << byte << " at " << at;
            EXPECT_EQ(ascii_lower_word(a, at / 8 * 8), ascii_lower_word(b, at / 8 * 8)) << byte;
            b[at] = static_cast<char>(folded ^ 1);
            EXPECT_FALSE(equals_ignoring_ascii_case(a, b)) << byte << " at " << at;
        }
    }
    EXPECT_FALSE(equals_ignoring_ascii_case("Key", "Key "));
    EXPECT_TRUE(equals_ignoring_ascii_case("", ""));
    EXPECT_TRUE(equals_ignoring_ascii_case("SOFTWARE\\Valve\\Steam", "software\\valve\\STEAM"));
}

// Bytes 0x20 apart match only when they are a letter and its capital: '[' and '{', '@'
// and '`', 0xC1 and 0xE1 (and every other such pair) stay apart, in every byte of a word.
TEST(AsciiCase, BytesThatDifferOnlyInTheCaseBitAreEqualOnlyForLetters)
{
    auto letter = [](int byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); };
    for (int byte = 0; byte < 256; ++byte) {
        int partner = byte ^ 0x20;
        for (std::size_t at : { 0u, 5u, 7u, 8u, 12u }) {
            std::string a(13, 'q'), b(13, 'q');
            a[at] = static_cast<char>(byte);
            b[at] = static_cast<char>(partner);
            EXPECT_EQ(equals_ignoring_ascii_case(a, b), letter(byte)) << byte << " at " << at;
            EXPECT_EQ(ascii_lower_word(a, at / 8 * 8) == ascii_lower_word(b, at / 8 * 8), letter(byte)) << byte << " at " << at;
        }
    }
    EXPECT_FALSE(equals_ignoring_ascii_case("[key]", "{key}"));
    EXPECT_FALSE(equals_ignoring_ascii_case("Caf\xC1", "caf\xE1"));
}

// Whole texts of digits only: what counts as a number where process ids, version parts
// and the system's counters are read.
TEST(DecimalNumber, ReadsOnlyAWholeTextOfDigits)
{
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        { "0", 0 },
        { "42", 42 },
        { "007", 7 },
        { "18446744073709551615", UINT64_MAX },
        { "18446744073709551616", std::nullopt },
        { "", std::nullopt },
        { "-1", std::nullopt },
        { "+1", std::nullopt },
        { " 1", std::nullopt },
        { "1 ", std::nullopt },
        { "12a", std::nullopt },
        { "0x1", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimal_number(c.text), c.value) << '"' << c.text << '"';
}

// The three ways numbers are written: JSON error texts (the default), velk files, and the
// CLI's JSON.
TEST(FloatText, EachStyleAsItsWritersNeedIt)
{
    const FloatStyle json_error {};
    const FloatStyle velk { .mark_small_whole = false };
    const FloatStyle cli { .exponent = true, .nan = "null", .infinity = "1e999" };
    struct Case {
        double value;
        const char* json_error;
        const char* velk;
        const char* cli;
    } cases[] = {
        { 1, "1.0", "1", "1.0" },
        { -12, "-12.0", "-12", "-12.0" },
        { -0.0, "-0.0", "-0", "-0.0" },
        { 0.5, "0.5", "0.5", "0.5" },
        { 0.1, "0.1", "0.1", "0.1" },
        { 1.0 / 3, "0.3333333333333333", "0.3333333333333333", "0.3333333333333333" },
        { 1e-7, "0.0000001", "0.0000001", "1e-07" },
        { 1e16, "10000000000000000.0", "10000000000000000", "1e+16" },
        { 9e18, "9000000000000000000.0", "9000000000000000000", "9e+18" },
        { 9.2e18, "9200000000000000000.0", "9200000000000000000.0", "9.2e+18" }, // beyond 64-bit integers
        { -3e19, "-30000000000000000000.0", "-30000000000000000000.0", "-3e+19" },
        { std::nan(""), "NaN", "NaN", "null" },
        { INFINITY, "inf", "inf", "1e999" },
        { -INFINITY, "-inf", "-inf", "-1e999" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(float_text(c.value, json_error), c.json_error) << c.json_error;
        EXPECT_EQ(float_text(c.value, velk), c.velk) << c.json_error;
        EXPECT_EQ(float_text(c.value, cli), c.cli) << c.json_error;
    }
    EXPECT_EQ(float_text(5e-324).size(), 326u) << "the longest fixed form is not cut";
    EXPECT_EQ(float_text(-1.7976931348623157e308).size(), 312u);
}

TEST(Percent, EncodesWhatTheSetRefuses)
{
    auto path_too = [](unsigned char c) { return c == '/' || is_unreserved(c); };
    struct Case {
        std::string in;
        KeepByte keep;
        std::string out;
    } cases[] = {
        { "", is_unreserved, "" },
        { "C:\\My Games\\a+b~.vdpkg", is_unreserved, "C%3A%5CMy%20Games%5Ca%2Bb~.vdpkg" },
        { "-._~AZaz09", is_unreserved, "-._~AZaz09" },
        { "/:?#&=%", is_unreserved, "%2F%3A%3F%23%26%3D%25" },
        { "\xC3\xA9\x7F", is_unreserved, "%C3%A9%7F" },
        { std::string("a\0b", 3), is_unreserved, "a%00b" },
        { "/dir with space/it's #1.txt", path_too, "/dir%20with%20space/it%27s%20%231.txt" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent_encode(c.in, c.keep), c.out) << c.in;
}

TEST(Percent, DecodesOrRefuses)
{
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        { "", "" },
        { "%41%c3%A9+b", "A\xC3\xA9+b" },
        { "%2F%2e%2E", "/.." },
        { "%25%32%35", "%25" }, // decoded once
        { "%", std::nullopt },
        { "a%4", std::nullopt },
        { "%G1", std::nullopt },
        { "%1g", std::nullopt },
        { "a%00", std::nullopt },
        { std::string("a\0", 2), std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent_decode(c.in), c.out) << c.in;

    std::string every_byte;
    for (int b = 1; b < 256; ++b)
        every_byte += static_cast<char>(b);
    EXPECT_EQ(percent_decode(percent_encode(every_byte)), every_byte);
}

} // namespace
} // namespace vendelo::text
