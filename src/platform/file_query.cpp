/*
 * Answers questions about paths with stat calls, and reads whole regular files through one
 * descriptor, reporting failures as false or an empty optional rather than an error text.
 */
#include "platform/file_query.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendelo::platform {

bool path_exists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::optional<bool> on_same_file_system(const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0)
        return std::nullopt;
    return first.st_dev == second.st_dev;
}

std::optional<std::string> read_whole_file(const std::string& path)
{
    // Non-blocking, so that a FIFO at the path cannot hang the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    // The reported size is only a first guess; the end is known when read returns 0. A 10-byte
    // file fills the buffer, which grows to 4106 bytes, and the next read returns 0, so the result
    // is cut back to 10. Without growing, a zero-length read would look like the end.
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
        if (done == out.size())
            out.resize(out.size() + 4096); // the file may have grown
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(done);
    return out;
}

} // namespace vendelo::platform
