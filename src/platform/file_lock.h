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

} // namespace vendelo::platform
