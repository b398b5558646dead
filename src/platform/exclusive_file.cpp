/*
 * Owns files through their descriptors: existing ones opened for reading, and temporaries that are
 * filled with write_at and then put over a target in one rename. A named temporary finishes
 * through rename_to, a linkable unnamed one through link_to; both set the mode and sync first, and
 * close the descriptor, so reading and writing come before them. A descriptor of -1 means the File
 * owns nothing, and m_temporary says whether closing also unlinks the path. The path checks apply
 * the same regular-file test as open_read.
 */
#include "platform/exclusive_file.h"

#include "platform/temporary_name.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vendelo::platform {

namespace {

constexpr int max_temporary_names = 100;

// Reads errno, so call it before any cleanup such as ::close or ::unlink that may change it; code
// that cleans up first saves the number instead.
Error system_error()
{
    return Error(std::strerror(errno));
}

// umask() cannot be read without setting it, which would race with other
// threads; the kernel reports it in /proc instead.
mode_t current_umask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value is octal after a tab: "Umask:\t0022" gives 022, so a new file gets 0666 & ~022
        // = 0644. The same 022 is the fallback when the line cannot be read.
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
    return 022;
}

// Success when `fd` is a regular file; else why not.
Status regular_file(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return system_error();
    if (S_ISDIR(info.st_mode))
        return Error(std::strerror(EISDIR));
    if (!S_ISREG(info.st_mode))
        return Error("not a regular file");
    return {};
}

// O_PATH opens nothing for reading or writing, so neither a FIFO nor a device acts on it.
Status check_path(const std::filesystem::path& path, bool missing_is_fine)
{
    int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    // Only ENOENT passes for an output; any other failure, such as a denied folder, is still an
    // error.
    if (fd < 0)
        return missing_is_fine && errno == ENOENT ? Status {} : Status(system_error());
    Status status = regular_file(fd);
    ::close(fd);
    return status;
}

} // namespace

Status check_input_file(const std::filesystem::path& path)
{
    auto status = check_path(path, false);
    if (!status.ok())
        return Error("cannot open " + path.string(), ErrorKind::cannot_open).caused_by(status.error().message());
    return {};
}

Status check_output_file(const std::filesystem::path& path)
{
    auto status = check_path(path, true);
    if (!status.ok())
        return Error("cannot create " + path.string()).caused_by(status.error().message());
    return {};
}

Result<File> File::open_read(const std::filesystem::path& path)
{
    // Non-blocking so that a FIFO given as a file cannot hang the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return system_error();
    // Checked on the open descriptor rather than the path, so the file tested is the file that
    // will be read.
    if (auto status = regular_file(fd); !status.ok()) {
        ::close(fd);
        return status.release_error();
    }
    return File(fd, path, false);
}

namespace {

std::filesystem::path descriptor_path(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

Result<File> File::create_temporary(const std::filesystem::path& folder, std::string_view stem)
{
    // Each name is this process's own, so a taken one is a crash's leftover; a folder where
    // every name is taken is not what it seems (a path cut short at a NUL names another).
    for (int attempt = 0; attempt < max_temporary_names; ++attempt) {
        auto path = folder / make_temporary_name(stem);
        // O_EXCL makes a name that is already taken, even by a dangling link, fail with EEXIST, so
        // no existing file is opened here.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return File(fd, path, true);
        if (errno != EEXIST)
            return system_error();
    }
    return Error("no free temporary name in " + folder.string() + " after " + std::to_string(max_temporary_names) + " tries");
}

// For descriptor 7 the path is "/proc/self/fd/7". It is not marked temporary because there is no
// folder entry to unlink.
File File::unnamed(int fd, bool linkable)
{
    File file(fd, descriptor_path(fd), false);
    file.m_linkable = linkable;
    return file;
}

Result<File> File::create_unnamed(const std::filesystem::path& folder, std::string_view stem, bool tmpfile)
{
    if (tmpfile) {
        // O_EXCL is left out on purpose: with O_TMPFILE it would forbid linking the file in later.
        // Any failure here falls through to the named way, whose error is the one reported.
        int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return unnamed(fd, true);
    }
    // No O_TMPFILE here (or not wanted): the name goes before anything is written.
    auto named = create_temporary(folder, stem);
    if (!named)
        return named.release_error();
    File file = named.release_value();
    if (::unlink(file.m_path.c_str()) != 0)
        return system_error(); // the File removes it as it goes
    file.m_temporary = false;
    // Taking the descriptor out leaves -1 behind, so the destructor of `file` does not close it.
    // The result is not linkable, since a file whose last name was unlinked cannot be given a new
    // one.
    return unnamed(std::exchange(file.m_fd, -1), false);
}

Status File::link_to(const std::filesystem::path& target, std::string_view stem)
{
    if (!m_linkable || m_fd < 0)
        return Error("not a file that can be linked");
    // Cleared before the first step, so a file gets one attempt whether or not it succeeds.
    m_linkable = false;
    auto fail = [this](int code) {
        close_and_discard();
        return Error(std::strerror(code));
    };
    if (::fchmod(m_fd, 0666 & ~current_umask()) != 0 || ::fsync(m_fd) != 0)
        return fail(errno);
    // linkat by descriptor needs a capability; through /proc it needs none.
    auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    for (int attempt = 0; attempt < max_temporary_names; ++attempt) {
        auto named = folder / make_temporary_name(stem);
        // linkat does not replace an existing name, hence the temporary name and the rename after
        // it. AT_SYMLINK_FOLLOW is needed because m_path is a link in /proc, and the file behind
        // it is what must be linked.
        if (::linkat(AT_FDCWD, m_path.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return fail(errno);
        }
        // The new name now keeps the file alive. This File does not know that name, so a failed
        // rename has to unlink it here.
        close_and_discard();
        if (::rename(named.c_str(), target.c_str()) != 0) {
            int code = errno;
            ::unlink(named.c_str());
            return Error(std::strerror(code));
        }
        return {};
    }
    close_and_discard();
    return Error("no free temporary name in " + folder.string() + " after " + std::to_string(max_temporary_names) + " tries");
}

File::File(File&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_temporary(other.m_temporary),
      m_linkable(other.m_linkable)
{
}

File& File::operator=(File&& other) noexcept
{
    // Without this check, assigning a File to itself would close its descriptor and remove its
    // temporary.
    if (this != &other) {
        close_and_discard();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_temporary = other.m_temporary;
        m_linkable = other.m_linkable;
    }
    return *this;
}

File::~File()
{
    close_and_discard();
}

// Does nothing once the descriptor is -1, so it may run repeatedly and on a moved-from File. Code
// that gives up the descriptor earlier must unlink the temporary itself.
void File::close_and_discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        if (m_temporary)
            ::unlink(m_path.c_str());
    }
}

Result<std::uint64_t> File::size() const
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return system_error();
    return static_cast<std::uint64_t>(info.st_size);
}

// A short read is continued, not returned: with 16 bytes wanted at offset 4 of a 10-byte file,
// pread gives 6, then 0 at offset 10, and the result is 6.
Result<std::size_t> File::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return system_error();
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Partial writes go on where they stopped: if 30 of 50 bytes at offset 100 are written, the next
// call writes 20 at 130. After an error, earlier bytes may already be in the file.
Status File::write_at(std::uint64_t offset, std::span<const std::uint8_t> data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(m_fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return system_error();
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Status File::rename_to(const std::filesystem::path& target)
{
    auto fail = [this](int code) {
        close_and_discard();
        return Error(std::strerror(code));
    };
    if (::fchmod(m_fd, 0666 & ~current_umask()) != 0 || ::fsync(m_fd) != 0)
        return fail(errno);
    // Closed before the rename so that a late write error shows while the target is still
    // untouched. m_fd becomes -1 first because Linux releases the descriptor even when close
    // fails, and a second close could hit another file.
    if (::close(std::exchange(m_fd, -1)) != 0) {
        int code = errno;
        ::unlink(m_path.c_str());
        return Error(std::strerror(code));
    }
    if (::rename(m_path.c_str(), target.c_str()) != 0) {
        int code = errno;
        ::unlink(m_path.c_str());
        return Error(std::strerror(code));
    }
    m_temporary = false;
    return {};
}

} // namespace vendelo::platform
