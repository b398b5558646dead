// The running executable's path. VENDELO_CURRENT_EXE overrides it, so tests can make
// the self-update and self-uninstall work on a copy, never on a test binary.
#pragma once

#include <filesystem>
#include <optional>

namespace vendelo::platform {

std::optional<std::filesystem::path> current_executable();

} // namespace vendelo::platform
