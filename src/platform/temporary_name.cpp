/*
 * Makes names that carry the writing process's id, and later uses that id to clear what ended
 * processes left behind. The sweep reads each name in the folder back through
 * parse_temporary_name, checks the kind of file, looks for the first matching target and asks the
 * system about the process before it removes anything. Maker and parser must change together,
 * since the sweep leaves in place a name the parser refuses.
 */
#include "platform/temporary_name.h"

#include "util/text.h"

#include <atomic>
#include <cerrno>
#include <limits>
#include <signal.h>
#include <system_error>
#include <unistd.h>

namespace vendelo::platform {

namespace {

constexpr std::string_view extension = ".tmp";

// A number as std::to_string writes it: no leading zero.
std::optional<std::uint64_t> canonical_number(std::string_view text)
{
    // A lone "0" passes, as the first name a process makes has serial 0.
    if (text.size() > 1 && text.front() == '0')
        return std::nullopt;
    return text::decimal_number(text);
}

bool process_is_gone(std::uint64_t process)
{
    // Signal 0 sends nothing and just tests for the process. EPERM means that it exists under
    // another user, so only ESRCH counts as gone.
    return ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

} // namespace

std::string make_temporary_name(std::string_view target)
{
    static std::atomic<std::uint64_t> counter { 0 };
    std::string name = ".";
    name += target;
    name += '.';
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(counter.fetch_add(1));
    name += extension;
    return name;
}

std::optional<TemporaryName> parse_temporary_name(std::string_view name)
{
    if (!name.starts_with('.') || !name.ends_with(extension))
        return std::nullopt;
    name.remove_prefix(1);
    name.remove_suffix(extension.size());
    // The target may hold dots itself, so the last one divides: ".a.txt.12-0.tmp" gives "a.txt",
    // 12 and 0.
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    std::string_view unique = name.substr(dot + 1);
    auto dash = unique.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    auto process = canonical_number(unique.substr(0, dash));
    auto serial = canonical_number(unique.substr(dash + 1));
    if (!process || !serial || *process == 0 || *process > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()))
        return std::nullopt;
    return TemporaryName { std::string(name.substr(0, dot)), *process, *serial };
}

bool TemporaryTarget::matches(std::string_view target) const
{
    return exact ? target == text : target.size() > text.size() && target.ends_with(text);
}

std::vector<std::size_t> remove_stale_temporaries(const std::filesystem::path& folder,
    std::span<const TemporaryTarget> targets)
{
    std::vector<std::size_t> removed(targets.size(), 0);
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        auto parsed = parse_temporary_name(it->path().filename().native());
        if (!parsed)
            continue;
        std::error_code entry_ec;
        // is_regular_file follows links, so links are ruled out first.
        if (it->is_symlink(entry_ec) || !it->is_regular_file(entry_ec))
            continue;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (!targets[i].matches(parsed->target))
                continue;
            if (process_is_gone(parsed->process) && std::filesystem::remove(it->path(), entry_ec))
                ++removed[i];
            // The first match settles it, even if the file was kept.
            break;
        }
    }
    return removed;
}

std::size_t remove_stale_temporaries(const std::filesystem::path& folder, std::string_view target_suffix)
{
    const TemporaryTarget target = TemporaryTarget::ending(std::string(target_suffix));
    return remove_stale_temporaries(folder, std::span(&target, 1)).front();
}

} // namespace vendelo::platform
