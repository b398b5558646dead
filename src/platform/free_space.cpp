/*
 * Measures the space available at a path, climbing to the nearest existing parent when the path is
 * not there yet.
 */
#include "platform/free_space.h"

#include <cerrno>
#include <sys/statvfs.h>
#include <system_error>

namespace vendelo::platform {

Result<std::uint64_t> free_space(const std::filesystem::path& path)
{
    std::filesystem::path probe = path.empty() ? std::filesystem::path(".") : path;
    for (;;) {
        struct statvfs info {};
        // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
        if (::statvfs(probe.c_str(), &info) == 0)
            return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
        int code = errno;
        std::filesystem::path parent = probe.parent_path();
        if (parent.empty() && probe.is_relative() && probe != ".")
            parent = ".";
        // Only a missing path climbs: "a/b" tries "a", then ".". The root is its own parent, which
        // ends the loop there.
        if (code != ENOENT || parent.empty() || parent == probe)
            return Error("cannot measure free space at " + probe.string()).caused_by(std::generic_category().message(code));
        probe = parent;
    }
}

} // namespace vendelo::platform
