// Byte-level text helpers of the reader: Unicode white space on UTF-8 and number reading.
#pragma once

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace velk::detail {

// Length in bytes of the white-space character starting at s[i], 0 when there is none.
// White space is the Unicode White_Space set.
inline std::size_t ws_len_at(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    if (c < 0xC2)
        return 0;
    const std::size_t left = s.size() - i;
    const auto b1 = left > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
    if (c == 0xC2)
        return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
    if (left < 3)
        return 0;
    const auto b2 = static_cast<unsigned char>(s[i + 2]);
    if (c == 0xE1)
        return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
    if (c == 0xE2) {
        if (b1 == 0x80)
            return (b2 <= 0x8A && b2 >= 0x80) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
        return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;
    }
    if (c == 0xE3)
        return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
    return 0;
}

// Length in bytes of the white-space character ending just before s[end], 0 when there is none.
inline std::size_t ws_len_before(std::string_view s, std::size_t end)
{
    if (end == 0)
        return 0;
    const auto c = static_cast<unsigned char>(s[end - 1]);
    if (c < 0x80)
        return (c == ' ' || (c >= 0x09 && c <= 0x0D)) ? 1 : 0;
    if (end >= 2 && static_cast<unsigned char>(s[end - 2]) == 0xC2 && (c == 0x85 || c == 0xA0))
        return 2;
    if (end >= 3 && ws_len_at(s, end - 3) == 3)
        return 3;
    return 0;
}

// Eight bytes at a time: the flag bits (the top bit of each byte) of the bytes that equal c,
// exact up to the first match; later flags may be false alarms and need checking.
inline std::uint64_t bytes_equal(std::uint64_t word, char c)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t x = word ^ (ones * static_cast<unsigned char>(c));
    return (x - ones) & ~x & (ones << 7);
}

inline std::uint64_t load_word(const char* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

constexpr bool little_endian = std::endian::native == std::endian::little;

inline std::size_t leading_ws(std::string_view s)
{
    std::size_t i = 0;
    // Indentation is mostly spaces: skip them a word at a time.
    while (little_endian && i + 8 <= s.size()) {
        const std::uint64_t other = load_word(s.data() + i) ^ 0x2020202020202020ull;
        if (other != 0) {
            i += static_cast<std::size_t>(std::countr_zero(other)) / 8;
            break;
        }
        i += 8;
    }
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        const std::size_t n = ws_len_at(s, i);
        if (n == 0)
            break;
        i += n;
    }
    return i;
}

inline std::string_view trim_end(std::string_view s)
{
    std::size_t end = s.size();
    while (end > 0) {
        const auto c = static_cast<unsigned char>(s[end - 1]);
        if (c > ' ' && c < 0x80)
            break;
        const std::size_t n = ws_len_before(s, end);
        if (n == 0)
            break;
        end -= n;
    }
    return s.substr(0, end);
}

inline std::string_view trim(std::string_view s)
{
    return trim_end(s.substr(leading_ws(s)));
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a text already known to be a decimal number (sign, digits, one optional point,
// optional exponent). Out of range it saturates like IEEE rounding would: to infinity when the
// magnitude is too large, to zero when it is too small.
inline double decimal_to_double(std::string_view s)
{
    const bool negative = !s.empty() && s[0] == '-';
    const std::string_view number = !s.empty() && s[0] == '+' ? s.substr(1) : s;
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc())
        return value;
    // Decimal order of magnitude of the first non-zero digit.
    std::int64_t order = 0;
    std::size_t i = negative || s[0] == '+' ? 1 : 0;
    std::int64_t int_digits = 0;
    bool seen = false;
    std::int64_t leading_fraction_zeros = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
        if (seen || s[i] != '0') {
            seen = true;
            ++int_digits;
        }
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && is_digit(s[i]); ++i) {
            if (!seen && s[i] == '0')
                ++leading_fraction_zeros;
            else
                seen = true;
        }
    }
    order = int_digits > 0 ? int_digits - 1 : -(leading_fraction_zeros + 1);
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool exponent_negative = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::int64_t exponent = 0;
        for (; i < s.size() && is_digit(s[i]); ++i)
            exponent = exponent < 100'000'000 ? exponent * 10 + (s[i] - '0') : exponent;
        order += exponent_negative ? -exponent : exponent;
    }
    const double magnitude = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

// A decimal floating-point number: optional sign, digits with at most one point (at least one
// digit), optional exponent. The whole text must match; words such as "inf" do not read.
inline std::optional<double> read_float(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponent_digits = 0;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++exponent_digits;
        if (exponent_digits == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    return decimal_to_double(s);
}

} // namespace velk::detail
