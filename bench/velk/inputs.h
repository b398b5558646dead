// Generated velk texts for the reader benchmarks, and the same content written as JSON.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// Sections of titles like the catalog: names, types, colour lists, executables, paths.
std::string catalog_text(std::size_t bytes);
// Long scalar lists, lists of small objects and "|" / "|+" blocks.
std::string lists_and_blocks_text(std::size_t bytes);
// The tree the velk text reads to, written as compact JSON.
std::string as_json(const std::string& velk_text);

} // namespace bench
