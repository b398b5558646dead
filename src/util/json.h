// The JSON value type of the command bridge, and a parser that keeps repeated keys.
// Record readers need to see a key given twice; a plain parse would silently keep one.
#pragma once

#include "util/result.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace vendelo {

// Ordered, so results keep the key order their writers chose.
using Json = nlohmann::ordered_json;

// The deepest nesting of arrays and objects a parse accepts.
inline constexpr std::size_t json_depth_limit = 512;

// Parses `text`; an object that repeats a key holds every occurrence, in order.
// Lookups through Json::find see the first one; use json_member() for the bridge's rule.
// Deeper nesting than json_depth_limit fails with ErrorKind::too_deep, found without recursion.
// A failure says where and why reading stopped and never quotes the text, which may hold a secret.
Result<Json> parse_json_keeping_duplicates(std::string_view text);

// The last member named `key` of `object` (a repeated key at the top level of a
// command's arguments behaves like a map: the last one wins), or nullptr.
const Json* json_member(const Json& object, std::string_view key);

// A copy without repeated keys (the last occurrence wins, at every depth). Recurses by the
// value's depth, which a parse above bounds.
Json json_without_duplicates(const Json& value);

} // namespace vendelo
