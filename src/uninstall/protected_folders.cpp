/*
 * Decides by path comparison whether a folder may be deleted or installed into. A path is first
 * turned into one or two forms, as written and with links resolved, and a rule that matches either
 * form counts. The install check tests root, protected folders and system trees on each form in
 * turn, and the first match supplies the reason. Nothing is kept between calls: the folders to
 * protect are passed in.
 */
#include "uninstall/protected_folders.h"

#include <array>
#include <utility>
#include <string_view>
#include <system_error>
#include <vector>

namespace vendelo::uninstall {

namespace fs = std::filesystem;

namespace {

fs::path without_trailing_separator(fs::path path)
{
    // "/opt/app/" has an empty filename, so its parent "/opt/app" is taken. "/" has an empty
    // filename too and is its own parent; the relative-path test ends the loop there.
    while (path.has_relative_path() && path.filename().empty())
        path = path.parent_path();
    return path;
}

// A folder as written and as the file system resolves it: a rule holds for either.
std::vector<fs::path> both_forms(const fs::path& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    fs::path lexical = without_trailing_separator(absolute.lexically_normal());
    fs::path resolved = without_trailing_separator(canonical_or_lexical(lexical));
    if (resolved == lexical)
        return { lexical };
    return { lexical, resolved };
}

bool is_system_folder(const fs::path& folder, const ProtectedFolders& folders)
{
    auto part = folder.begin();
    // The first component must be "/", the second is the top folder: "/usr/share" yields "usr".
    // The bare root is not a system folder here; the caller tests it separately.
    if (part == folder.end() || *part != "/" || ++part == folder.end())
        return false;
    std::string top = part->string();
    static constexpr std::array<std::string_view, 8> system = { "usr", "etc", "bin", "sbin", "boot", "dev", "proc", "sys" };
    for (auto name : system) {
        if (top == name)
            return true;
    }
    // A prefix test, so "lib64" and "lib32" match as well as "lib".
    if (top.rfind("lib", 0) == 0)
        return true;
    if (top != "var")
        return false;
    // A home folder under /var (a service account's) is the user's own.
    if (folders.home) {
        for (const auto& home : both_forms(*folders.home)) {
            // Strictly below the home folder only: with home "/var/lib/svc", "/var/lib/svc/games"
            // is allowed, while "/var/lib/svc" itself still counts as system.
            if (folder != home && is_within(folder, home))
                return false;
        }
    }
    return true;
}

} // namespace

fs::path canonical_or_lexical(const fs::path& path)
{
    std::error_code ec;
    fs::path result = fs::weakly_canonical(path, ec);
    if (ec)
        return path.lexically_normal();
    return result;
}

ProtectedFolders protected_folders(const App& app)
{
    ProtectedFolders folders;
    folders.home = app.folders().home;
    if (auto custom = app.custom_dir(); custom.ok())
        folders.custom = custom.value();
    return folders;
}

bool is_within(const fs::path& inner, const fs::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue; // a trailing separator
        // Whole components are compared, so "/ab" is not within "/a", and a path shorter than
        // `outer` fails.
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

std::optional<std::string> holds_protected_folder(const fs::path& folder, const ProtectedFolders& folders)
{
    // Home and custom judged as written too: a link must not hide either.
    const std::pair<const std::optional<fs::path>*, const char*> rules[] = {
        { &folders.home, "it holds the home folder" },
        { &folders.custom, "it holds the custom folder" },
    };
    for (const auto& [protected_folder, reason] : rules) {
        if (!*protected_folder)
            continue;
        for (const auto& form : both_forms(**protected_folder)) {
            // The candidate is the outer path: "/home" holds the home folder "/home/u", but
            // "/home/u/games" does not.
            if (is_within(form, folder))
                return reason;
        }
    }
    return std::nullopt;
}

std::optional<std::string> install_target_refusal(const fs::path& folder, const ProtectedFolders& folders)
{
    for (const auto& form : both_forms(folder)) {
        // Root goes first, since "/" also holds any absolute home folder and would get that reason
        // instead.
        if (!form.has_relative_path())
            return "it is the root folder";
        if (auto reason = holds_protected_folder(form, folders))
            return reason;
        if (is_system_folder(form, folders))
            return "it is a system folder";
    }
    return std::nullopt;
}

} // namespace vendelo::uninstall
