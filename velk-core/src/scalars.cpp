// Typing of value texts: automatic typing, "(type)" annotations and constraint lists.
#include "build.h"
#include "text.h"
#include "velk/velk.h"

#include <cstring>

namespace velk {

using detail::is_digit;

namespace detail {

// Gives automatic typing to a bare text. The target must still be Null on entry, because the
// "null" case returns without writing to it; parse_scalar meets this by passing a fresh Value.
// Whatever matches no other form ends up as a String, so no text is rejected.
void read_scalar(Value& target, std::string_view text)
{
    const std::size_t n = text.size();
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    // The inside is taken verbatim, so quoting "42" is how a text of digits stays a String.
    if (n >= 2 && (text[0] == '"' || text[0] == '\'') && text[n - 1] == text[0])
        return Build::string(target, text.substr(1, n - 2));
    if (n == 0)
        return Build::string(target, std::string_view());
    switch (text[0]) {
    case 't':
        if (text == "true")
            return Build::boolean(target, true);
        break;
    case 'f':
        if (text == "false")
            return Build::boolean(target, false);
        break;
    case 'n':
        if (text == "null")
            return;
        break;
    default: break;
    }
    const std::size_t start = text[0] == '-' ? 1 : 0;
    // A digit must come first, after an optional minus: "+5", ".5" and "-" all stay Strings.
    if (start < n && is_digit(text[start])) {
        std::size_t dots = 0;
        std::size_t i = start;
        for (; i < n; ++i) {
            if (text[i] == '.')
                ++dots;
            else if (!is_digit(text[i]))
                break;
        }
        if (i == n) {
            if (dots == 0 && n - start <= 18) {
                // At most 18 digits cannot overflow: read them directly.
                std::int64_t number = 0;
                for (std::size_t k = start; k < n; ++k)
                    number = number * 10 + (text[k] - '0');
                return Build::integer(target, start == 1 ? -number : number);
            }
            // With 19 or more digits the number may not fit, and from_chars reports that.
            // 9223372036854775807 becomes an Int, while 9223372036854775808 falls through to a
            // String with its digits intact.
            if (dots == 0) {
                std::int64_t number = 0;
                auto [end, ec] = std::from_chars(text.data(), text.data() + n, number);
                if (ec == std::errc() && end == text.data() + n)
                    return Build::integer(target, number);
            } else if (dots == 1 && text[n - 1] != '.') {
                // Only one inner point makes a Float: "1.5" does, but "5.", "1.2.3" and "1e5" stay
                // Strings.
                return Build::real(target, detail::decimal_to_double(text));
            }
        }
    }
    Build::string(target, text);
}

} // namespace detail

Value parse_scalar(std::string_view text)
{
    Value value;
    detail::read_scalar(value, text);
    return value;
}

namespace {

// Stricter than a prefix read: the whole text must be an optional sign and digits, so "12abc", "
// 5" and "-" give 0, as does a number out of range.
std::int64_t cast_int(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return 0;
    for (char c : digits) {
        if (!is_digit(c))
            return 0;
    }
    // Read the magnitude as unsigned so that the most negative number fits.
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return 0;
    if (negative) {
        if (magnitude > 0x8000000000000000ull)
            return 0;
        // Unsigned negation wraps, so magnitude 0x8000000000000000 turns into the lowest int64
        // without a signed overflow.
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > 0x7FFFFFFFFFFFFFFFull)
        return 0;
    return static_cast<std::int64_t>(magnitude);
}

} // namespace

// An explicit type wins over the look of the text, and a text that does not fit gives 0, 0.0 or
// false rather than an error. "string" keeps the text as it is, quotes included. An unknown type
// falls back to automatic typing.
Value cast_typed_value(std::string_view text, std::string_view type_hint)
{
    if (type_hint == "int")
        return Value(cast_int(text));
    if (type_hint == "float")
        return Value(detail::read_float(text).value_or(0.0));
    if (type_hint == "bool")
        return Value(detail::trim(text) == "true");
    if (type_hint == "string")
        return Value(text);
    // The random types ignore the text. The remainder keeps the Int between 0 and 2147483646.
    if (type_hint == "random" || type_hint == "random:int")
        return Value(static_cast<std::int64_t>(next_thread_random() % 2'147'483'647ull));
    if (type_hint == "random:bool")
        return Value(next_thread_random() % 2 == 0);
    // The result has four decimals: a remainder of 1234 gives 0.1234.
    if (type_hint == "random:float")
        return Value(static_cast<double>(next_thread_random() % 10'000) / 10'000.0);
    return parse_scalar(text);
}

Constraints parse_constraints(std::string_view text)
{
    Constraints constraints;
    std::size_t start = 0;
    // The test is <= so that an empty last piece ends the loop normally: for "a," start goes from
    // 2 to 3 and stops it.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        const std::string_view piece = detail::trim(text.substr(start, comma - start));
        start = comma + 1;
        if (piece.empty())
            continue;
        if (piece == "required") {
            constraints.required = true;
            continue;
        }
        if (piece == "readonly") {
            constraints.readonly = true;
            continue;
        }
        // Only the first colon splits, so "pattern:a:b" has the value "a:b". Pieces without a
        // colon, and names not listed below, are ignored; a repeated name overwrites the earlier
        // value.
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = detail::trim(piece.substr(0, colon));
        const std::string_view value = detail::trim(piece.substr(colon + 1));
        if (name == "min") {
            // A bound that does not read as a number is stored as no value, which also clears an
            // earlier min.
            constraints.min = detail::read_float(value);
        } else if (name == "max") {
            constraints.max = detail::read_float(value);
        } else if (name == "type") {
            constraints.type = std::string(value);
        } else if (name == "pattern") {
            constraints.pattern = std::string(value);
        } else if (name == "enum") {
            std::vector<std::string> values;
            std::size_t from = 0;
            // Values are kept untrimmed and may be empty: "a||b" gives "a", "" and "b". Once
            // max_enum_values are collected, the rest is dropped.
            while (values.size() < max_enum_values) {
                const std::size_t bar = value.find('|', from);
                if (bar == std::string_view::npos) {
                    values.emplace_back(value.substr(from));
                    break;
                }
                values.emplace_back(value.substr(from, bar - from));
                from = bar + 1;
            }
            constraints.enum_values = std::move(values);
        }
    }
    return constraints;
}

std::string_view strip_inline_comment(std::string_view text)
{
    // Cutting at the first " //" and then at the first " #" of what is left is the same as
    // cutting at whichever of the two comes first. The search looks for the rarer "#" and "/",
    // a word at a time, and checks the space before each.
    const std::size_t n = text.size();
    const char* data = text.data();
    auto starts_comment = [&](std::size_t i) {
        return data[i - 1] == ' ' && (data[i] == '#' || (data[i] == '/' && i + 1 < n && data[i + 1] == '/'));
    };
    // Starting at 1 keeps data[i - 1] in range, and leaves a marker at the very start, as in
    // "#fff", part of the value.
    std::size_t at = 1;
    if constexpr (detail::little_endian) {
        for (; at + 8 <= n; at += 8) {
            const std::uint64_t word = detail::load_word(data + at);
            std::uint64_t flags = detail::bytes_equal(word, '#') | detail::bytes_equal(word, '/');
            // The lowest flag is the earliest byte in little-endian order, so the first hit that
            // passes the check is the leftmost comment. The check also discards false flags.
            for (; flags != 0; flags &= flags - 1) {
                const std::size_t i = at + static_cast<std::size_t>(std::countr_zero(flags)) / 8;
                if (starts_comment(i))
                    return detail::trim_end(text.substr(0, i - 1));
            }
        }
    }
    for (; at < n; ++at) {
        if (starts_comment(at))
            return detail::trim_end(text.substr(0, at - 1));
    }
    return detail::trim_end(text);
}

} // namespace velk
