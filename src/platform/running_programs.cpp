/*
 * Walks the numeric folders below a /proc-like root and stops at the first process whose
 * executable link or, failing that, one of whose command-line arguments leads to the given
 * program. Arguments are split at their NUL bytes, turned into Unix paths where that is possible,
 * and put through the same comparison as the link. A process that ends during the walk simply
 * yields no match.
 */
#include "platform/running_programs.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vendelo::platform {

namespace {

namespace fs = std::filesystem;

// Resolves links through the file system, so a path that does not exist gives nullopt.
std::optional<fs::path> canonical_form(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return resolved;
}

// Wine names a Unix path as "Z:\dir\file"; other drives need the prefix and are not matched.
std::optional<fs::path> unix_path(const std::string& argument, const fs::path& working_dir)
{
    if (argument.empty())
        return std::nullopt;
    // "Z:\games\a.exe" loses its first two characters and becomes "/games/a.exe". A bare "Z:\" is
    // too short and is handled as an ordinary relative name.
    if (argument.size() > 3 && (argument[0] == 'Z' || argument[0] == 'z') && argument[1] == ':' && argument[2] == '\\') {
        std::string path = argument.substr(2);
        for (char& c : path)
            if (c == '\\')
                c = '/';
        return fs::path(path);
    }
    fs::path path(argument);
    if (path.is_absolute())
        return path;
    if (working_dir.empty())
        return std::nullopt;
    return working_dir / path;
}

std::vector<std::string> arguments(const fs::path& cmdline)
{
    std::ifstream in(cmdline, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> out;
    std::size_t start = 0;
    // Each argument ends in a NUL, so after the last one `start` equals the size and no empty
    // extra is added. Empty arguments in between are kept here and dropped by unix_path.
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

bool is_program_running(const fs::path& program, const fs::path& proc_root)
{
    const fs::path given = program.lexically_normal();
    const std::optional<fs::path> canonical = canonical_form(program);
    auto same = [&](const fs::path& candidate) {
        fs::path normal = candidate.lexically_normal();
        if (normal == given || (canonical && normal == *canonical))
            return true;
        // Reached only when the spellings differ. Without a canonical form of the program there is
        // nothing to compare with, so the candidate is not resolved either.
        auto resolved = canonical ? canonical_form(candidate) : std::nullopt;
        return resolved && *resolved == *canonical;
    };
    std::error_code error;
    for (fs::directory_iterator it(proc_root, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code unreadable;
        fs::path exe = fs::read_symlink(it->path() / "exe", unreadable);
        // A replaced or deleted file is not the program at that path any more.
        if (!unreadable && !exe.string().ends_with(" (deleted)") && same(exe))
            return true;
        fs::path working_dir = fs::read_symlink(it->path() / "cwd", unreadable);
        // With no working folder, unix_path skips relative arguments but still matches absolute
        // and "Z:\" ones.
        if (unreadable)
            working_dir.clear();
        for (const auto& argument : arguments(it->path() / "cmdline"))
            if (auto path = unix_path(argument, working_dir); path && same(*path))
                return true;
    }
    return false;
}

} // namespace vendelo::platform
