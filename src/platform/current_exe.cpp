/*
 * Finds the running program through the /proc/self/exe link, and the window program as the file
 * named vendelo in the same folder. Both lookups return the override unchanged when it is set, so
 * they then give the same path.
 */
#include "platform/current_exe.h"

#include <cstdlib>
#include <system_error>

namespace vendelo::platform {

namespace {

std::optional<std::filesystem::path> injected_executable()
{
    // An empty or relative value is ignored, as if the variable were unset.
    if (const char* injected = std::getenv("VENDELO_CURRENT_EXE"); injected && injected[0] == '/')
        return std::filesystem::path(injected);
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> current_executable()
{
    if (auto injected = injected_executable())
        return injected;
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty())
        return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> window_program()
{
    if (auto injected = injected_executable())
        return injected;
    auto running = current_executable();
    if (!running)
        return std::nullopt;
    return running->parent_path() / "vendelo";
}

} // namespace vendelo::platform
