// The running executable's path. VENDELO_CURRENT_EXE overrides it, so tests can make
// the self-update and self-uninstall work on a copy, never on a test binary.
#pragma once

#include <filesystem>
#include <optional>

namespace vendelo::platform {

std::optional<std::filesystem::path> current_executable();

// The window program, the one that opens "vendelo:" links and so the launcher that
// shortcuts and uninstall entries name: VENDELO_CURRENT_EXE when set, else the
// "vendelo" executable beside the running one (vendelo-cli is installed beside it).
std::optional<std::filesystem::path> window_program();

} // namespace vendelo::platform
