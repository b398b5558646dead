// Reading typed values out of the bridge's JSON, with the JSON reader's own messages
// ("invalid type: string, expected a boolean", "missing field `id`", ...).
// Every record a command takes is read with RecordReader, so all of them share one
// set of rules: object form (any key order, unknown keys ignored, a repeated key
// refused, optional null = absent) or array form (fields in declaration order).
#pragma once

#include "util/json.h"
#include "util/result.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo {

// How the reader names a value it did not expect: "null", "boolean `true`",
// "integer", "floating point", "string", "sequence", "map". Texts and numbers are
// never echoed: an argument may be a secret.
std::string describe_json(const Json& value);

Error json_invalid_type(const Json& found, std::string_view expected);
Error json_invalid_value(const Json& found, std::string_view expected);
Error json_invalid_length(std::size_t length, std::string_view expected);
Error json_missing_field(std::string_view key);
Error json_duplicate_field(std::string_view key);
// "unknown variant, expected `GAME` or `APP`" (expected holds the alternatives; the
// text found is not echoed).
Error json_unknown_variant(const std::vector<std::string_view>& expected);

// JsonRead<T>::read(const Json&) -> Result<T>. Specialise it for a record type
// (usually with RecordReader) and every command argument of that type works.
template<typename T>
struct JsonRead;

template<>
struct JsonRead<std::string> {
    static Result<std::string> read(const Json& value);
};
template<>
struct JsonRead<bool> {
    static Result<bool> read(const Json& value);
};
template<>
struct JsonRead<std::int64_t> {
    static Result<std::int64_t> read(const Json& value);
};
template<>
struct JsonRead<std::uint64_t> {
    static Result<std::uint64_t> read(const Json& value);
};
template<>
struct JsonRead<std::uint32_t> {
    static Result<std::uint32_t> read(const Json& value);
};
template<>
struct JsonRead<double> {
    static Result<double> read(const Json& value); // integers and fractions alike
};
// Any JSON value as it came; a repeated key keeps its last value.
template<>
struct JsonRead<Json> {
    static Result<Json> read(const Json& value) { return json_without_duplicates(value); }
};
template<typename T>
struct JsonRead<std::optional<T>> {
    static Result<std::optional<T>> read(const Json& value)
    {
        if (value.is_null())
            return std::optional<T>();
        auto inner = JsonRead<T>::read(value);
        if (!inner.ok())
            return inner.release_error();
        return std::optional<T>(inner.release_value());
    }
};
template<typename T>
struct JsonRead<std::vector<T>> {
    static Result<std::vector<T>> read(const Json& value)
    {
        if (!value.is_array())
            return json_invalid_type(value, "a sequence");
        std::vector<T> out;
        out.reserve(value.size());
        for (const auto& element : value) {
            auto item = JsonRead<T>::read(element);
            if (!item.ok())
                return item.release_error();
            out.push_back(item.release_value());
        }
        return out;
    }
};

template<typename T>
Result<T> read_json(const Json& value) { return JsonRead<T>::read(value); }

// The rule for every argument that names a file or folder: no text in `value` (a string,
// or the strings of an array) holds a NUL, where the system would end the path and act on
// another one. Other values pass; their own reader refuses them.
Status check_path_json(const Json& value);

// Two texts given as a JSON array of exactly two strings (gradients); `expected` names the
// shape in the error, as the reader of the owning type words it.
Status read_text_pair(const Json& value, std::array<std::string, 2>& out, std::string_view expected);

// Reads one record. Declare the fields in declaration order, then call read():
//
//     DownloadArgs args;
//     RecordReader record("DownloadArgs");
//     record.required("id", args.id).required("package", args.package).optional("sha256", args.sha256);
//     TRY_STATUS(record.read(json));
//
// A required field must be present (object form: "missing field `k`"; array form:
// "invalid length n, expected struct Name with N elements", n the array's length). An
// optional field that is absent or null leaves its target as it was (the default). An
// array longer than the record is "invalid length n, expected fewer elements in array".
class RecordReader {
public:
    using FieldRead = std::function<Status(const Json&)>;

    explicit RecordReader(std::string struct_name) : m_name(std::move(struct_name)) {}

    RecordReader& field(std::string key, bool required, FieldRead read);

    template<typename T>
    RecordReader& required(std::string key, T& out) { return field(std::move(key), true, assign_to(out)); }
    template<typename T>
    RecordReader& optional(std::string key, T& out) { return field(std::move(key), false, assign_to(out)); }
    // Fields that name files or folders (a text, a list of texts), held to check_path_json.
    template<typename T>
    RecordReader& path(std::string key, T& out) { return field(std::move(key), true, path_to(out)); }
    template<typename T>
    RecordReader& optional_path(std::string key, T& out) { return field(std::move(key), false, path_to(out)); }

    Status read(const Json& value) const;

    // "struct Name" and "struct Name with N elements".
    std::string expected() const { return "struct " + m_name; }
    std::string expected_with_length() const;

private:
    template<typename T>
    static FieldRead assign_to(T& out)
    {
        return [&out](const Json& value) -> Status {
            auto read = JsonRead<T>::read(value);
            if (!read.ok())
                return read.release_error();
            out = read.release_value();
            return {};
        };
    }

    template<typename T>
    static FieldRead path_to(T& out)
    {
        return [assign = assign_to(out)](const Json& value) -> Status {
            TRY_STATUS(check_path_json(value));
            return assign(value);
        };
    }

    struct Field {
        std::string key;
        bool required;
        FieldRead read;
    };

    std::string m_name;
    std::vector<Field> m_fields;
};

} // namespace vendelo
