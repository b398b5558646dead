/*
 * ByteSource::read checks a range against size() before it allocates, then hands the copying to
 * the source's read_exactly, so both sources rely on a range already checked. One copies out of a
 * span it does not own; the other loops over pread on a descriptor that it owns and closes.
 */
#include "icons/byte_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendelo::icons {

namespace {

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }

protected:
    bool read_exactly(std::uint64_t offset, std::uint8_t* out, std::size_t length) const override
    {
        // An empty span may have a null data(), which memcpy must not be given even for zero
        // bytes.
        if (length)
            std::memcpy(out, m_bytes.data() + offset, length);
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

class FileSource final : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileSource() override { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    std::uint64_t size() const override { return m_size; }

protected:
    bool read_exactly(std::uint64_t offset, std::uint8_t* out, std::size_t length) const override
    {
        while (length > 0) {
            // pread may return fewer bytes than asked, hence the loop; it leaves the descriptor's
            // position alone, so reads may come in any order.
            ssize_t got = ::pread(m_fd, out, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            // A file that shrank under us ends the read like any other failure.
            if (got <= 0)
                return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int m_fd;
    std::uint64_t m_size;
};

} // namespace

std::optional<Bytes> ByteSource::read(std::uint64_t offset, std::uint64_t length) const
{
    std::uint64_t total = size();
    // Subtracting keeps a huge length from wrapping the sum: with a total of 100 and an offset of
    // 90, a length of 11 fails because only 10 remain.
    if (offset > total || length > total - offset)
        return std::nullopt;
    Bytes bytes(static_cast<std::size_t>(length));
    if (!read_exactly(offset, bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

std::unique_ptr<ByteSource> ByteSource::open_file(const std::filesystem::path& path)
{
    // Non-blocking, so a FIFO at the path cannot hold the open; only regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(info.st_size));
}

std::unique_ptr<ByteSource> ByteSource::over_memory(std::span<const std::uint8_t> bytes)
{
    return std::make_unique<MemorySource>(bytes);
}

} // namespace vendelo::icons
