#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <signal.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vendelo::platform {

namespace {

Status write_and_sync(const std::filesystem::path& path, std::string_view text, unsigned mode)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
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

constexpr std::string_view temp_extension = ".tmp";

// The process that named `name` as unique_temp does, for a target ending in `suffix`.
std::optional<pid_t> temp_owner(std::string_view name, std::string_view suffix)
{
    if (!name.ends_with(temp_extension))
        return std::nullopt;
    name.remove_suffix(temp_extension.size());
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot <= suffix.size() || !name.substr(0, dot).ends_with(suffix))
        return std::nullopt;
    std::string_view unique = name.substr(dot + 1);
    auto dash = unique.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    auto digits = [](std::string_view text, std::size_t most) {
        return !text.empty() && text.size() <= most && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    std::string_view pid = unique.substr(0, dash);
    if (!digits(pid, 10) || !digits(unique.substr(dash + 1), 20))
        return std::nullopt;
    long value = std::stol(std::string(pid));
    if (value <= 0 || value > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(value);
}

bool process_is_gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::filesystem::path unique_temp(const std::filesystem::path& target)
{
    static std::atomic<unsigned long> counter { 0 };
    std::string suffix = ".";
    suffix += std::to_string(::getpid());
    suffix += '-';
    suffix += std::to_string(counter.fetch_add(1));
    suffix += ".tmp";
    std::filesystem::path temp = target;
    temp += suffix;
    return temp;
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

std::vector<std::size_t> remove_stale_temporaries(const std::filesystem::path& folder,
    std::span<const std::string_view> target_suffixes)
{
    std::vector<std::size_t> removed(target_suffixes.size(), 0);
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec))
            continue;
        for (std::size_t i = 0; i < target_suffixes.size(); ++i) {
            auto owner = temp_owner(it->path().filename().native(), target_suffixes[i]);
            if (!owner)
                continue;
            if (process_is_gone(*owner) && std::filesystem::remove(it->path(), entry_ec))
                ++removed[i];
            break;
        }
    }
    return removed;
}

std::size_t remove_stale_temporaries(const std::filesystem::path& folder, std::string_view target_suffix)
{
    return remove_stale_temporaries(folder, std::span(&target_suffix, 1)).front();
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
