/*
 * Turns JSON values into typed C++ values, or into an Error that names what was found and what was
 * expected. The JsonRead readers check the kind of value first and then, for integers, the range;
 * nothing is converted from text. RecordReader runs such readers as stored callbacks that write
 * straight into the caller's variables. Reading stops at the first error, and variables filled
 * before it keep their new values, so a caller should drop a record whose read failed.
 */
#include "util/json_read.h"

#include <limits>

namespace vendelo {

std::string describe_json(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    // Booleans are the one kind whose value is shown.
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    // Texts and numbers by kind only: an error is shown and logged, and the value may be a password.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "floating point";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
    }
}

Error json_invalid_type(const Json& found, std::string_view expected)
{
    return Error("invalid type: " + describe_json(found) + ", expected " + std::string(expected));
}

Error json_invalid_value(const Json& found, std::string_view expected)
{
    return Error("invalid value: " + describe_json(found) + ", expected " + std::string(expected));
}

Status read_text_pair(const Json& value, std::array<std::string, 2>& out, std::string_view expected)
{
    if (!value.is_array())
        return json_invalid_type(value, expected);
    if (value.size() != 2)
        return json_invalid_length(value.size(), expected);
    // When the second element is not a string, out[0] has already been replaced.
    for (std::size_t i = 0; i < 2; ++i)
        out[i] = TRY(read_json<std::string>(value[i]));
    return {};
}

Error json_invalid_length(std::size_t length, std::string_view expected)
{
    return Error("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

Error json_missing_field(std::string_view key) { return Error("missing field `" + std::string(key) + "`"); }

Error json_duplicate_field(std::string_view key) { return Error("duplicate field `" + std::string(key) + "`"); }

Error json_unknown_variant(const std::vector<std::string_view>& expected)
{
    std::string text = "unknown variant, expected ";
    if (expected.empty())
        return Error(text + "nothing");
    if (expected.size() == 1)
        return Error(text + "`" + std::string(expected[0]) + "`");
    if (expected.size() == 2)
        return Error(text + "`" + std::string(expected[0]) + "` or `" + std::string(expected[1]) + "`");
    text += "one of ";
    // Three alternatives read "one of `A`, `B`, `C`"; the comma goes before every element but the
    // first.
    for (std::size_t i = 0; i < expected.size(); ++i)
        text += (i ? ", `" : "`") + std::string(expected[i]) + "`";
    return Error(text);
}

Result<std::string> JsonRead<std::string>::read(const Json& value)
{
    if (!value.is_string())
        return json_invalid_type(value, "a string");
    return value.get<std::string>();
}

Result<bool> JsonRead<bool>::read(const Json& value)
{
    if (!value.is_boolean())
        return json_invalid_type(value, "a boolean");
    return value.get<bool>();
}

Result<std::int64_t> JsonRead<std::int64_t>::read(const Json& value)
{
    // The library counts unsigned numbers as integers too, hence the second test. Its parser
    // stores 5 as unsigned and -5 as signed, so both branches are needed.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // Compared as unsigned before the cast: 9223372036854775807 passes, and one more is
        // refused instead of turning negative.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return json_invalid_value(value, "i64");
        return static_cast<std::int64_t>(number);
    }
    return json_invalid_type(value, "i64");
}

Result<std::uint64_t> JsonRead<std::uint64_t>::read(const Json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // Only signed storage gets here: a negative number, or a non-negative one that code built from
    // a signed integer.
    if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        if (number < 0)
            return json_invalid_value(value, "u64");
        return static_cast<std::uint64_t>(number);
    }
    return json_invalid_type(value, "u64");
}

Result<std::uint32_t> JsonRead<std::uint32_t>::read(const Json& value)
{
    // Judged by kind, not by value: 2.0 is stored as floating point and refused.
    if (!value.is_number_integer())
        return json_invalid_type(value, "u32");
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // 4294967295 is the last number accepted; the cast below would wrap 4294967296 to 0.
        if (number > std::numeric_limits<std::uint32_t>::max())
            return json_invalid_value(value, "u32");
        return static_cast<std::uint32_t>(number);
    }
    auto number = value.get<std::int64_t>();
    if (number < 0 || number > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        return json_invalid_value(value, "u32");
    return static_cast<std::uint32_t>(number);
}

Result<double> JsonRead<double>::read(const Json& value)
{
    if (!value.is_number())
        return json_invalid_type(value, "f64");
    // Integers are converted as well; beyond 2^53 they may be rounded.
    return value.get<double>();
}

Status check_path_json(const Json& value)
{
    auto check = [](const Json& text) -> Status {
        // The search covers the string's whole length, so a NUL in the middle is found.
        if (text.is_string() && text.get_ref<const std::string&>().find('\0') != std::string::npos)
            return json_invalid_value(text, "a path without NUL");
        return {};
    };
    if (!value.is_array())
        return check(value);
    // Only one level is looked at; an array inside the array passes as a non-text.
    for (const auto& element : value)
        TRY_STATUS(check(element));
    return {};
}

RecordReader& RecordReader::field(std::string key, bool required, FieldRead read)
{
    // The order of these calls is part of the format: it gives array elements their meaning and
    // decides which missing field is reported first.
    m_fields.push_back(Field { std::move(key), required, std::move(read) });
    return *this;
}

std::string RecordReader::expected_with_length() const
{
    return "struct " + m_name + " with " + std::to_string(m_fields.size()) + " element" + (m_fields.size() == 1 ? "" : "s");
}

Status RecordReader::read(const Json& value) const
{
    if (value.is_array()) {
        // A short array is judged by how many elements it holds, not by the position of
        // the first required field it lacks: optional fields may lie in between.
        for (std::size_t index = 0; index < m_fields.size(); ++index) {
            const Field& field = m_fields[index];
            // With id and package required and sha256 optional, ["a"] fails with "invalid length
            // 1, expected struct DownloadArgs with 3 elements", while ["a","b"] passes and leaves
            // sha256 as it was.
            if (index >= value.size()) {
                if (field.required)
                    return json_invalid_length(value.size(), expected_with_length());
                continue;
            }
            const Json& element = value[index];
            // A null for a required field goes on to its reader, which decides whether null is
            // acceptable.
            if (!field.required && element.is_null())
                continue;
            TRY_STATUS(field.read(element));
        }
        // Tested after the elements are read, so a wrong type among them is reported before the
        // excess length.
        if (value.size() > m_fields.size())
            return json_invalid_length(value.size(), "fewer elements in array");
        return {};
    }
    if (!value.is_object())
        return json_invalid_type(value, expected());

    // Values are read in the order the object lists them; missing fields are
    // reported afterwards, in declaration order.
    std::vector<bool> seen(m_fields.size(), false);
    for (const auto& [key, member] : value.items()) {
        // A key that matches no field falls out of this loop without effect, even when it is
        // repeated.
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].key != key)
                continue;
            if (seen[i])
                return json_duplicate_field(key);
            // Marked before the null test, so a null counts as an occurrence:
            // {"sha256":null,"sha256":"x"} is refused as a duplicate. Repeats are visible here
            // only if the parse kept them.
            seen[i] = true;
            if (!m_fields[i].required && member.is_null())
                break;
            TRY_STATUS(m_fields[i].read(member));
            break;
        }
    }
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        // Only the first gap is named: with id and package both missing, the error is about id.
        if (!seen[i] && m_fields[i].required)
            return json_missing_field(m_fields[i].key);
    }
    return {};
}

} // namespace vendelo
