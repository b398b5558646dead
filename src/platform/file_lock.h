// An exclusive advisory lock on a file, for read-modify-write cycles that several
// processes share. The lock belongs to the open file itself (flock), so it excludes
// other processes and also other holders in this process; closing some other
// descriptor of the same file does not drop it. Released when the object goes.
#pragma once

#include "platform/unique_fd.h"
#include "util/result.h"

#include <filesystem>
#include <optional>
#include <utility>

namespace vendelo::platform {

class FileLock {
public:
    // Creates the file (with `mode`, before the umask) when it is missing and waits
    // until the lock is held. Errors are the system's text.
    static Result<FileLock> acquire(const std::filesystem::path& path, unsigned mode = 0644);
    // The same without waiting: nothing when another holder has the lock.
    static Result<std::optional<FileLock>> try_acquire(const std::filesystem::path& path, unsigned mode = 0644);

private:
    explicit FileLock(UniqueFd fd) : m_fd(std::move(fd)) {}
    // The last descriptor of this open file: the lock goes with it.
    UniqueFd m_fd;
};

// The same lock on a file that exists only while it is held, where one lock file per
// name would pile up (a download's). Removing a lock file when done would let a waiter
// lock the removed file while a newcomer locks a new one at the same path, so acquiring
// checks, once the lock is held, that the path still names the locked file, and starts
// again otherwise; the holder removes the file while it still holds the lock. Every user
// of the path must take it this way.
class TransientFileLock {
public:
    static Result<TransientFileLock> acquire(const std::filesystem::path& path, unsigned mode = 0644);

    TransientFileLock(TransientFileLock&&) noexcept = default;
    TransientFileLock& operator=(TransientFileLock&&) = delete;
    ~TransientFileLock(); // removes the file, then lets the lock go

private:
    TransientFileLock(std::filesystem::path path, UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}
    std::filesystem::path m_path;
    UniqueFd m_fd;
};

} // namespace vendelo::platform
