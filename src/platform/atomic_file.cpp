/*
 * Writes the text to a temporary file, syncs and closes it, and only then renames it over the
 * target, so a failure at an earlier step leaves the target as it was. replace_file drives these
 * steps and cleans up after a failed one; replace_file_in first makes the folder, then hands over
 * to it.
 */
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vendelo::platform {

namespace {

Status write_and_sync(const std::filesystem::path& path, std::string_view text, unsigned mode)
{
    // The mode counts only when the file is created; an existing temporary is emptied and keeps
    // its permissions.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return Error(std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text: if it takes 6 of 10 bytes, done becomes 6 and
        // the next call sends the remaining 4.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, since close may overwrite errno.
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

std::filesystem::path unique_temp(const std::filesystem::path& target)
{
    // Beside the target, because rename cannot cross file systems.
    return target.parent_path() / make_temporary_name(target.filename().native());
}

} // namespace

Status replace_file(const std::filesystem::path& target, std::string_view text, const ReplaceOptions& options)
{
    const std::filesystem::path temp = options.temp.empty() ? unique_temp(target) : options.temp;
    Status status = write_and_sync(temp, text, options.mode);
    if (status.ok() && ::rename(temp.c_str(), target.c_str()) != 0)
        status = Error(std::strerror(errno));
    if (!status.ok()) {
        // The temporary goes, and so does an empty folder that stood in its place.
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
    }
    return status;
}

Status replace_file_in(const std::filesystem::path& folder, const std::filesystem::path& name, std::string_view text)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return Error(ec.message());
    return replace_file(folder / name, text);
}

} // namespace vendelo::platform
