// The catalog text compiled into the program; catalog.velk in the custom folder takes its place.
#pragma once

#include <string_view>

namespace vendelo::catalog {

std::string_view builtin_catalog_text();

} // namespace vendelo::catalog
