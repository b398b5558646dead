/*
 * Opens files for positioned writes or sequential reads, and reserves disk space before the writes
 * begin. The factories turn a path into an object that owns its descriptor, or pass on the open
 * error. write_at takes its offset from the caller and leaves the file position alone, while read
 * advances it. Interrupted reads and writes are retried.
 */
#include "platform/offset_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendelo::platform {

namespace {

Error system_error(int code) { return Error(std::strerror(code)); }

} // namespace

Result<OffsetFile> OffsetFile::open_for_write(const std::filesystem::path& path, bool create)
{
    // O_TRUNC is left out so that a further writer opening the same file does not wipe what others
    // have written.
    auto fd = open_fd(path, O_WRONLY | (create ? O_CREAT : 0), 0644, ErrorKind::cannot_open);
    if (!fd)
        return fd.release_error();
    return OffsetFile(fd.release_value());
}

Result<OffsetFile> OffsetFile::open_for_read(const std::filesystem::path& path)
{
    auto fd = open_fd(path, O_RDONLY, 0, ErrorKind::cannot_open);
    if (!fd)
        return fd.release_error();
    return OffsetFile(fd.release_value());
}

Status OffsetFile::set_length_reserved(std::uint64_t length)
{
    struct stat before {};
    if (::fstat(m_fd.get(), &before) != 0)
        return system_error(errno);
    // Comes before the reservation because posix_fallocate can grow a file but never shortens it.
    if (::ftruncate(m_fd.get(), static_cast<off_t>(length)) != 0)
        return system_error(errno);
    // posix_fallocate rejects a length of 0 with EINVAL, so an emptied file is done here.
    if (length == 0)
        return {};
    // The error comes back as the return value; errno is not set.
    int code = ::posix_fallocate(m_fd.get(), 0, static_cast<off_t>(length));
    // File systems that cannot reserve space still take the writes later.
    if (code != 0 && code != EOPNOTSUPP && code != ENOSYS) {
        // A failed reservation may keep every block it took (ext4 does): cutting the file
        // back gives those past its old end back.
        (void)::ftruncate(m_fd.get(), before.st_size);
        return system_error(code);
    }
    return {};
}

Result<std::uint64_t> OffsetFile::allocated_bytes() const
{
    struct stat info {};
    if (::fstat(m_fd.get(), &info) != 0)
        return system_error(errno);
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 means 4096
    // bytes. A sparse file can hold less than its length.
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

Status OffsetFile::write_at(std::uint64_t offset, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t wrote = ::pwrite(m_fd.get(), data, size, static_cast<off_t>(offset));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return system_error(errno);
        }
        // Nothing would advance after a zero, so going on could loop forever.
        if (wrote == 0)
            return Error("failed to write whole buffer");
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
        // After a partial write all three move together: 60 of 100 bytes taken at offset 4000
        // leaves 40 for offset 4060.
        offset += static_cast<std::uint64_t>(wrote);
    }
    return {};
}

Result<std::size_t> OffsetFile::read(char* buffer, std::size_t size)
{
    for (;;) {
        ssize_t got = ::read(m_fd.get(), buffer, size);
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
