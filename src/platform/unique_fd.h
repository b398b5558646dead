// One owner for a file descriptor: closes it when the object goes, moves but never
// copies. The opening helper keeps the system's text as the error.
#pragma once

#include "util/result.h"

#include <filesystem>

namespace vendelo::platform {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return m_fd; }

private:
    int m_fd = -1;
};

// open(2) with O_CLOEXEC added; `mode` matters only when `flags` create the file.
Result<UniqueFd> open_fd(const std::filesystem::path& path, int flags, unsigned mode = 0644,
    ErrorKind kind = ErrorKind::other);

} // namespace vendelo::platform
