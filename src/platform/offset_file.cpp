#include "platform/offset_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vendelo::platform {

namespace {

Error system_error(int code) { return Error(std::strerror(code)); }

} // namespace

Result<OffsetFile> OffsetFile::open_for_write(const std::filesystem::path& path, bool create)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (fd < 0)
        return Error(std::strerror(errno), ErrorKind::cannot_open);
    return OffsetFile(fd);
}

Result<OffsetFile> OffsetFile::open_for_read(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error(std::strerror(errno), ErrorKind::cannot_open);
    return OffsetFile(fd);
}

OffsetFile& OffsetFile::operator=(OffsetFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

OffsetFile::~OffsetFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Status OffsetFile::set_length_reserved(std::uint64_t length)
{
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        return system_error(errno);
    if (length == 0)
        return {};
    int code = ::posix_fallocate(m_fd, 0, static_cast<off_t>(length));
    // File systems that cannot reserve space still take the writes later.
    if (code != 0 && code != EOPNOTSUPP && code != ENOSYS)
        return system_error(code);
    return {};
}

Status OffsetFile::write_at(std::uint64_t offset, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t wrote = ::pwrite(m_fd, data, size, static_cast<off_t>(offset));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return system_error(errno);
        }
        if (wrote == 0)
            return Error("failed to write whole buffer");
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
        offset += static_cast<std::uint64_t>(wrote);
    }
    return {};
}

Result<std::size_t> OffsetFile::read(char* buffer, std::size_t size)
{
    for (;;) {
        ssize_t got = ::read(m_fd, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return system_error(errno);
    }
}

Status OffsetFile::flush()
{
    return {};
}

} // namespace vendelo::platform
