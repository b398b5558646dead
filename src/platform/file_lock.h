// An exclusive advisory lock on a file, for read-modify-write cycles that several
// processes share. The lock belongs to the open file itself (flock), so it excludes
// other processes and also other holders in this process; closing some other
// descriptor of the same file does not drop it. Released when the object goes.
#pragma once

#include "util/result.h"

#include <filesystem>

namespace vendelo::platform {

class FileLock {
public:
    // Creates the file (with `mode`, before the umask) when it is missing and waits
    // until the lock is held. Errors are the system's text.
    static Result<FileLock> acquire(const std::filesystem::path& path, unsigned mode = 0644);

    FileLock(FileLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace vendelo::platform
