/*
 * Carries trees between JSON text and Value by way of nlohmann::json, with one recursive walk for
 * each direction. from_json parses the whole text before convert copies the result, and malformed
 * text makes the parser throw, which nothing here catches. to_json runs the other way: back builds
 * a json tree and dump prints it on one line.
 */
#include "velk_json.h"

#include <nlohmann/json.hpp>

#include <map>

namespace velk::test {

namespace {

Value convert(const nlohmann::json& j)
{
    switch (j.type()) {
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    // The parser tags 5 as unsigned and -5 as integer, so both tags have to lead to the same kind.
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return Value(j.get<std::int64_t>());
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    case nlohmann::json::value_t::array: {
        Array items;
        for (const auto& item : j)
            items.push_back(convert(item));
        return Value(std::move(items));
    }
    case nlohmann::json::value_t::object: {
        Object members;
        for (const auto& [key, item] : j.items())
            members.set(key, convert(item));
        return Value(std::move(members));
    }
    default: return Value();
    }
}

nlohmann::json back(const Value& v)
{
    switch (v.kind()) {
    case Kind::String: return v.as_string();
    case Kind::Int: return v.as_int();
    case Kind::Float: return v.as_float();
    case Kind::Bool: return v.as_bool();
    case Kind::Null: return nullptr;
    case Kind::Array: {
        // Starting from an explicit array keeps an empty one as [], since a default json value
        // would print as null.
        nlohmann::json items = nlohmann::json::array();
        for (const auto& item : v.as_array())
            items.push_back(back(item));
        return items;
    }
    case Kind::Object: {
        nlohmann::json members = nlohmann::json::object(); // std::map: sorted keys
        for (const auto& [key, item] : v.as_object())
            members[key] = back(item);
        return members;
    }
    }
    return nullptr;
}

} // namespace

Value from_json(std::string_view json) { return convert(nlohmann::json::parse(json)); }

std::string to_json(const Value& value)
{
    // With replace, invalid UTF-8 in a string comes out as U+FFFD instead of making dump throw.
    return back(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string to_json(const Object& object) { return to_json(Value(object)); }

} // namespace velk::test
