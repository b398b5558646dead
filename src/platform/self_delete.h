// Deleting Vendelo's own executable once its process has ended: started, never waited for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "util/result.h"

namespace vendelo::platform {

using SelfDelete = std::function<Status(uint64_t pid, const std::filesystem::path& executable)>;

// A fixed /bin/sh text with the pid and the path as positional arguments.
Status start_shell_self_delete(uint64_t pid, const std::filesystem::path& executable);

// The PowerShell script, detached.
Status start_powershell_self_delete(uint64_t pid, const std::filesystem::path& executable);

} // namespace vendelo::platform
