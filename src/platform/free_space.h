// Room left for new files on the file system that holds (or would hold) a path.
#pragma once

#include <cstdint>
#include <filesystem>

#include "util/result.h"

namespace vendelo::platform {

// Bytes an unprivileged process may still write there. A path that does not exist yet
// is measured at its nearest existing ancestor, where it would be created.
Result<std::uint64_t> free_space(const std::filesystem::path& path);

} // namespace vendelo::platform
