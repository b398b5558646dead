// Test helpers: velk values from and to compact JSON, so cases can state trees briefly.
// JSON integers become Int and numbers with a point or exponent become Float.
#pragma once

#include "velk/velk.h"

#include <string>
#include <string_view>

namespace velk::test {

Value from_json(std::string_view json);
// Sorted keys, so the text of a tree is stable.
std::string to_json(const Value& value);
std::string to_json(const Object& object);

} // namespace velk::test
