// Bytes from the system's cryptographically secure random source (getrandom(2)).
#pragma once

#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vendelo::platform {

// `count` random bytes, or the system's text when the source fails.
Result<std::vector<std::uint8_t>> secure_random_bytes(std::size_t count);

} // namespace vendelo::platform
