// A file read or written by position, for download parts: each writer holds its own
// descriptor and writes at offsets (pwrite), so several threads can fill one file
// without sharing a file position. Closed when the object goes. Errors are the
// system's text ("No space left on device").
#pragma once

#include "platform/unique_fd.h"
#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace vendelo::platform {

class OffsetFile {
public:
    // For writing, never truncated; `create` makes a missing file (mode 0644 before the umask).
    static Result<OffsetFile> open_for_write(const std::filesystem::path& path, bool create);
    static Result<OffsetFile> open_for_read(const std::filesystem::path& path);

    // Cuts or extends the file to `length` and reserves its blocks (posix_fallocate),
    // so a disk without room fails here rather than halfway through the writes. When
    // that fails the file is cut back to the length it had, so the blocks the attempt
    // took go back to the file system.
    Status set_length_reserved(std::uint64_t length);
    // The bytes of disk the file holds now (its allocated blocks).
    Result<std::uint64_t> allocated_bytes() const;
    // Writes all `size` bytes at `offset`; a write that accepts nothing is an error.
    Status write_at(std::uint64_t offset, const char* data, std::size_t size);
    // The next bytes from the current position; 0 at the end.
    Result<std::size_t> read(char* buffer, std::size_t size);
    // Writes are unbuffered, so nothing is held back; callers still mark where a
    // buffered writer would have to flush.
    Status flush();

private:
    explicit OffsetFile(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd;
};

} // namespace vendelo::platform
