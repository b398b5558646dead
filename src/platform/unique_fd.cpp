/*
 * Ties each open descriptor to one owning object: move assignment closes the descriptor held
 * before it takes the other's, and a negative value marks an object that holds none.
 */
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vendelo::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // Moving an object onto itself must not close its own descriptor.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<UniqueFd> open_fd(const std::filesystem::path& path, int flags, unsigned mode, ErrorKind kind)
{
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return Error(std::strerror(errno), kind);
    return UniqueFd(fd);
}

} // namespace vendelo::platform
