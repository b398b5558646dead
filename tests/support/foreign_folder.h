// A folder that belongs to another user, for the rules about folders that are not the
// user's own. Giving a folder away needs root; without it the caller skips its case.
#pragma once

#include <filesystem>
#include <unistd.h>

namespace vendelo::test {

inline constexpr uid_t nobody = 65534;

// Makes `path` (and its parents) and gives it to `nobody`; false when that cannot be done.
inline bool make_foreign_folder(const std::filesystem::path& path)
{
    std::filesystem::create_directories(path);
    return ::geteuid() == 0 && ::chown(path.c_str(), nobody, nobody) == 0;
}

} // namespace vendelo::test
