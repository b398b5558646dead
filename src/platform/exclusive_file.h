// Files by descriptor: positioned reads of an existing file, and private
// temporaries (mode 0600, created exclusively) that are either renamed into
// place or removed, so a failure never leaves a partial file behind. Unnamed
// temporaries have no name at all while they are written, so not even a
// crash leaves them behind.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace vendelo::platform {

// The one rule for a path that must name a regular file (links followed): what is there is
// looked at without opening it for reading or writing, which for a FIFO would wait for its
// other end. Errors: "cannot open <path>" (an input; kind cannot_open) or "cannot create
// <path>" (an output, which may be missing), caused by the system's text, "Is a directory"
// or "not a regular file".
Status check_input_file(const std::filesystem::path& path);
Status check_output_file(const std::filesystem::path& path);

class File {
public:
    // A regular file (links followed). Errors: the system's text, or "not a
    // regular file" for a FIFO, socket or device.
    static Result<File> open_read(const std::filesystem::path& path);
    // A new file "<folder>/.<stem>.<pid>-<n>.tmp" (make_temporary_name), mode 0600, opened for reading
    // and writing. It is removed when the File goes away unless kept with
    // rename_to. Errors: the system's text, "no free temporary name in <folder> after
    // 100 tries".
    static Result<File> create_temporary(const std::filesystem::path& folder, std::string_view stem);
    // A new file in `folder` (mode 0600) that no folder lists: an O_TMPFILE file,
    // or where the file system has none (or `tmpfile` is false) a create_temporary
    // file unlinked at once. path() is then the descriptor's own name in /proc,
    // which only this process resolves. Errors: as create_temporary.
    static Result<File> create_unnamed(const std::filesystem::path& folder, std::string_view stem, bool tmpfile = true);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    const std::filesystem::path& path() const { return m_path; }
    Result<std::uint64_t> size() const;
    // Fills `out` unless the end comes first; returns the bytes read.
    Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
    Status write_at(std::uint64_t offset, std::span<const std::uint8_t> data);

    // Gives a temporary the mode an ordinary new file gets (0666 less the
    // umask), syncs it, closes it and renames it over `target`. On failure the
    // temporary is removed.
    Status rename_to(const std::filesystem::path& target);

    // Whether link_to can give this file a name: an O_TMPFILE file not yet linked.
    bool linkable() const { return m_linkable; }
    // Gives a linkable file the mode of an ordinary new file, syncs it, links it in
    // under a temporary name beside `target` (create_temporary's form, `stem`) and
    // renames that over `target`; the file is closed either way. Errors: the
    // system's text, "not a file that can be linked".
    Status link_to(const std::filesystem::path& target, std::string_view stem);

private:
    File(int fd, std::filesystem::path path, bool temporary) : m_fd(fd), m_path(std::move(path)), m_temporary(temporary) {}
    static File unnamed(int fd, bool linkable);
    void close_and_discard();

    int m_fd = -1;
    std::filesystem::path m_path;
    bool m_temporary = false;
    bool m_linkable = false;
};

} // namespace vendelo::platform
