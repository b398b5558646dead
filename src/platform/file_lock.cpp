#include "platform/file_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

namespace vendelo::platform {

Result<FileLock> FileLock::acquire(const std::filesystem::path& path, unsigned mode)
{
    auto fd = open_fd(path, O_RDWR | O_CREAT, mode);
    if (!fd)
        return fd.release_error();
    while (::flock(fd.value().get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return Error(std::strerror(errno));
    }
    return FileLock(fd.release_value());
}

Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& path, unsigned mode)
{
    auto fd = open_fd(path, O_RDWR | O_CREAT, mode);
    if (!fd)
        return fd.release_error();
    while (::flock(fd.value().get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::optional<FileLock>();
        if (errno != EINTR)
            return Error(std::strerror(errno));
    }
    return std::optional<FileLock>(FileLock(fd.release_value()));
}

} // namespace vendelo::platform
