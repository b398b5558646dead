#include "zip/entry_output.h"

#include "zip/reader.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vendelo::zip {

namespace fs = std::filesystem;

namespace {

// Another process may put a link back between our removal and our open; a few turns
// settle any honest race, and a link is never followed whatever happens.
constexpr int max_attempts = 8;

Error system_error(int code)
{
    return Error(std::generic_category().message(code));
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now, reporting what close reports (a delayed write error shows up here).
    Status close()
    {
        int fd = m_fd;
        m_fd = -1;
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
            return system_error(errno);
        return {};
    }

private:
    int m_fd;
};

bool is_link_at(int dir, const char* name)
{
    struct stat info {};
    return ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Removes a link at `name` so that the real folder or file can take its place.
Status remove_link(int dir, const char* name)
{
    if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT)
        return system_error(errno);
    return {};
}

Result<std::vector<std::string>> components(const fs::path& relative)
{
    std::vector<std::string> parts;
    for (const auto& part : relative) {
        std::string text = part.string();
        if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos)
            return Error("invalid entry path: " + relative.string());
        parts.push_back(std::move(text));
    }
    if (parts.empty() || relative.is_absolute())
        return Error("invalid entry path: " + relative.string());
    return parts;
}

Result<Descriptor> open_root(const fs::path& root)
{
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return system_error(errno);
    return Descriptor(fd);
}

// The folder a link at `name` leads to, when it is one the user owns; else none. The
// owner is judged on what was opened, so a link changed meanwhile cannot lead elsewhere.
Result<std::optional<Descriptor>> through_owned_link(int dir, const std::string& name)
{
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::optional<Descriptor>();
    Descriptor folder(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return system_error(errno);
    if (info.st_uid != ::geteuid())
        return std::optional<Descriptor>();
    return std::optional<Descriptor>(std::move(folder));
}

// The folder `name` inside `dir`, created when missing; none when the rule skips it.
Result<std::optional<Descriptor>> enter_folder(int dir, const std::string& name, LinkRule links)
{
    int code = ELOOP;
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            return std::optional<Descriptor>(Descriptor(fd));
        code = errno;
        if (code == ENOENT) {
            if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST)
                return system_error(errno);
            continue;
        }
        if ((code == ELOOP || code == ENOTDIR) && is_link_at(dir, name.c_str())) {
            if (links == LinkRule::keep_owned)
                return through_owned_link(dir, name);
            TRY_STATUS(remove_link(dir, name.c_str()));
            continue;
        }
        break;
    }
    return system_error(code);
}

Result<std::optional<Descriptor>> walk(const fs::path& root, const std::vector<std::string>& folders, LinkRule links)
{
    Descriptor current = TRY(open_root(root));
    for (const auto& name : folders) {
        auto next = TRY(enter_folder(current.get(), name, links));
        if (!next)
            return next;
        current = std::move(*next);
    }
    return std::optional<Descriptor>(std::move(current));
}

// The regular file `name` inside `dir`, created or truncated.
Result<Descriptor> create_file(int dir, const std::string& name)
{
    int code = ELOOP;
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        // Non-blocking, so that a FIFO left at the name fails instead of waiting for a reader.
        int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0) {
            Descriptor file(fd);
            struct stat info {};
            if (::fstat(fd, &info) != 0)
                return system_error(errno);
            if (!S_ISREG(info.st_mode))
                return Error("not a regular file: " + name);
            return file;
        }
        code = errno;
        if (code == ELOOP && is_link_at(dir, name.c_str())) {
            TRY_STATUS(remove_link(dir, name.c_str()));
            continue;
        }
        break;
    }
    return system_error(code);
}

Status write_all(int fd, std::span<const std::uint8_t> data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return system_error(errno);
        }
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace

Result<Outcome> make_folder_inside(const fs::path& root, const fs::path& relative, LinkRule links)
{
    auto parts = TRY(components(relative));
    auto folder = TRY(walk(root, parts, links));
    return folder ? Outcome::written : Outcome::skipped;
}

Result<Outcome> extract_inside(const Reader& reader, std::size_t index, const fs::path& root, const fs::path& relative,
    LinkRule links)
{
    auto parts = TRY(components(relative));
    std::string name = std::move(parts.back());
    parts.pop_back();
    auto folder = TRY(walk(root, parts, links));
    if (!folder)
        return Outcome::skipped;
    Descriptor file = TRY(create_file(folder->get(), name));
    TRY_STATUS(reader.extract(index, [&](std::span<const std::uint8_t> chunk) { return write_all(file.get(), chunk); }));
    TRY_STATUS(file.close());
    return Outcome::written;
}

} // namespace vendelo::zip
