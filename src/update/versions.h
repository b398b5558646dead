// The two version orders: the Store's (is_newer_version: every "."-part, unreadable
// ones as 0) and the update manifest's (parse_version: three numbers, unreadable parts
// dropped). Each caller uses its own; they disagree on texts like "1.0-rc.2".
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vendelo::update {

// Whether `candidate` is greater than `current`, part by part, a missing part as 0.
bool is_newer_version(std::string_view candidate, std::string_view current);

using VersionTriple = std::array<std::uint64_t, 3>;

// Major, minor, patch: the first three parts (split at ".", "-", "+") that are plain
// decimal numbers; a missing one is 0.
VersionTriple parse_version(std::string_view text);

} // namespace vendelo::update
