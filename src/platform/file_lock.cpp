/*
 * Takes exclusive flock locks on files that are created when missing. Both waiting forms go
 * through open_locked; the transient one then compares the locked file with what the path names
 * and repeats until they match. try_acquire makes its own non-blocking attempt instead.
 */
#include "platform/file_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendelo::platform {

namespace {

Result<UniqueFd> open_locked(const std::filesystem::path& path, unsigned mode)
{
    auto fd = open_fd(path, O_RDWR | O_CREAT, mode);
    if (!fd)
        return fd.release_error();
    // A signal can interrupt the wait with EINTR, which does not mean the lock failed, so it waits
    // again.
    while (::flock(fd.value().get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return Error(std::strerror(errno));
    }
    return fd;
}

} // namespace

Result<FileLock> FileLock::acquire(const std::filesystem::path& path, unsigned mode)
{
    return FileLock(TRY(open_locked(path, mode)));
}

Result<TransientFileLock> TransientFileLock::acquire(const std::filesystem::path& path, unsigned mode)
{
    for (;;) {
        UniqueFd fd = TRY(open_locked(path, mode));
        struct stat held {
        }, named {};
        if (::fstat(fd.get(), &held) != 0)
            return Error(std::strerror(errno));
        if (::stat(path.c_str(), &named) != 0) {
            if (errno != ENOENT)
                return Error(std::strerror(errno));
        } else if (named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            return TransientFileLock(path, std::move(fd));
        }
        // The holder before us removed the file we locked: lock the one the path names now.
    }
}

TransientFileLock::~TransientFileLock()
{
    // The lock is still held here, since m_fd is destroyed only after this body.
    if (m_fd.get() >= 0)
        ::unlink(m_path.c_str());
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
