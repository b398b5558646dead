// The SHA-256 of a file on disk, as 64 lower-case hexadecimal digits. The file is
// streamed through one 64 KiB buffer, so memory does not grow with it.
#pragma once

#include "util/result.h"
#include "util/task_pool.h"

#include <filesystem>
#include <string>

namespace vendelo::store {

// On the calling thread. Errors are the system's text.
Result<std::string> hash_file_blocking(const std::filesystem::path& path);

// On `pool` (the blocking pool), awaited; a task that throws gives its description.
Result<std::string> hash_file_sha256(TaskPool& pool, const std::filesystem::path& path);

} // namespace vendelo::store
