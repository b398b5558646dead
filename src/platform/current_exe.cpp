#include "platform/current_exe.h"

#include <cstdlib>
#include <system_error>

namespace vendelo::platform {

std::optional<std::filesystem::path> current_executable()
{
    if (const char* injected = std::getenv("VENDELO_CURRENT_EXE"); injected && injected[0] == '/')
        return std::filesystem::path(injected);
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty())
        return std::nullopt;
    return path;
}

} // namespace vendelo::platform
