#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vendelo::platform {

namespace {

Status write_and_sync(const std::filesystem::path& path, std::string_view text)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Error(std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            return Error(std::strerror(err));
        }
        done += static_cast<size_t>(n);
    }
    // Synced before the rename: after a power cut the target is old or new, not empty.
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return Error(std::strerror(err));
    }
    if (::close(fd) != 0)
        return Error(std::strerror(errno));
    return {};
}

} // namespace

Status replace_file(const std::filesystem::path& target, const std::filesystem::path& temp, std::string_view text)
{
    TRY_STATUS(write_and_sync(temp, text));
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return Error(std::strerror(errno));
    return {};
}

Status replace_file_unique(const std::filesystem::path& target, std::string_view text)
{
    static std::atomic<unsigned long> counter { 0 };
    std::filesystem::path temp = target;
    std::string suffix = ".";
    suffix += std::to_string(::getpid());
    suffix += '-';
    suffix += std::to_string(counter.fetch_add(1));
    suffix += ".tmp";
    temp += suffix;
    auto status = replace_file(target, temp, text);
    if (!status.ok())
        ::unlink(temp.c_str());
    return status;
}

} // namespace vendelo::platform
