/*
 * Finds the icon of a program by walking the applications folders in order of precedence and
 * reading each entry whose id is not yet taken. read_entry keeps the entries whose Exec resolves
 * to the program, and desktop_entry_icon then lets the kept ones vote. Both sides of that
 * comparison go through canonical_path, so a link and its destination count as the same program.
 */
#include "platform/desktop_entries.h"

#include <glib.h>

#include <memory>
#include <set>
#include <string_view>
#include <system_error>

namespace vendelo::platform {

namespace fs = std::filesystem;

namespace {

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
struct StrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};

// Takes ownership of a GLib string and frees it; null becomes an empty string, so a missing key
// reads as empty.
std::string take_string(gchar* text)
{
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

std::optional<fs::path> canonical_path(const fs::path& path)
{
    std::error_code error;
    auto resolved = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return resolved;
}

// Exec names its program by absolute path or by a name on PATH; anything else runs nothing
// we can name.
std::optional<fs::path> program_of(const std::string& word)
{
    // A relative path with a slash, such as "bin/tool", gives nothing, as there is no folder to
    // resolve it against.
    if (word.find('/') != std::string::npos)
        return word.front() == '/' ? canonical_path(word) : std::nullopt;
    std::string found = take_string(g_find_program_in_path(word.c_str()));
    if (found.empty())
        return std::nullopt;
    return canonical_path(found);
}

// Matches a whole word such as "%U". A code inside a longer word, as in "--file=%f", does not
// match and so counts as an argument.
bool is_field_code(std::string_view word)
{
    return word.size() == 2 && word[0] == '%' && std::string_view("fFuUdDnNickvm").find(word[1]) != std::string_view::npos;
}

struct Runner {
    bool plain = false; // Exec is the program and field codes only
    std::string icon;
};

// The entry when it is a shown application that runs `program`. A hidden entry still
// claims its id, so it removes the one it shadows.
std::optional<Runner> read_entry(const fs::path& file, const fs::path& program)
{
    std::unique_ptr<GKeyFile, KeyFileFree> keys(g_key_file_new());
    if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    const char* group = "Desktop Entry";
    // A missing key reads as false, so entries without it are shown.
    if (g_key_file_get_boolean(keys.get(), group, "Hidden", nullptr))
        return std::nullopt;
    if (take_string(g_key_file_get_string(keys.get(), group, "Type", nullptr)) != "Application")
        return std::nullopt;
    std::string exec = take_string(g_key_file_get_string(keys.get(), group, "Exec", nullptr));
    gchar** words = nullptr;
    if (exec.empty() || !g_shell_parse_argv(exec.c_str(), nullptr, &words, nullptr))
        return std::nullopt;
    std::unique_ptr<gchar*, StrvFree> hold(words);
    // Parsing succeeds only with at least one word, so words[0] exists.
    auto runs = program_of(words[0]);
    if (!runs || *runs != program)
        return std::nullopt;
    // One argument that is no field code clears plain for good: "app %U" stays plain, "app --new
    // %U" does not.
    Runner runner { .plain = true, .icon = {} };
    for (gchar** word = words + 1; *word; ++word)
        runner.plain = runner.plain && is_field_code(*word);
    runner.icon = take_string(g_key_file_get_string(keys.get(), group, "Icon", nullptr));
    return runner;
}

// The desktop-file id: the path under applications/ with "/" turned into "-".
std::string entry_id(const fs::path& relative)
{
    // For example, "kde/viewer.desktop" becomes "kde-viewer.desktop", the same id as a file of
    // that name directly under applications.
    std::string id = relative.generic_string();
    for (char& c : id)
        if (c == '/')
            c = '-';
    return id;
}

} // namespace

std::vector<fs::path> session_data_dirs()
{
    std::vector<fs::path> dirs { g_get_user_data_dir() };
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir)
        dirs.emplace_back(*dir);
    return dirs;
}

std::optional<std::string> desktop_entry_icon(const fs::path& program, const std::vector<fs::path>& data_dirs)
{
    auto target = canonical_path(program);
    if (!target)
        return std::nullopt;
    std::set<std::string, std::less<>> seen;
    std::vector<Runner> runners;
    for (const auto& data_dir : data_dirs) {
        fs::path applications = data_dir / "applications";
        std::error_code error;
        fs::recursive_directory_iterator it(applications, fs::directory_options::skip_permission_denied, error);
        // A missing or unreadable applications folder sets error, which skips the loop and moves
        // on to the next data folder.
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const fs::path& file = it->path();
            std::error_code ignored;
            if (file.extension() != ".desktop" || !it->is_regular_file(ignored))
                continue;
            // The id is claimed before the entry is read, so one that is hidden, broken or runs
            // something else still shadows later ones. This relies on data_dirs being in order of
            // precedence.
            if (!seen.insert(entry_id(file.lexically_relative(applications))).second)
                continue;
            auto runner = read_entry(file, *target);
            // An entry without an icon has no vote and cannot cause a disagreement.
            if (runner && !runner->icon.empty())
                runners.push_back(std::move(*runner));
        }
    }
    bool any_plain = false;
    for (const auto& runner : runners)
        any_plain = any_plain || runner.plain;
    std::optional<std::string> icon;
    // With "app %U" showing icon a and "app --new" showing icon b, only the first votes and the
    // answer is a. If both were plain, a and b would clash and the answer would be nothing.
    for (const auto& runner : runners) {
        if (any_plain && !runner.plain)
            continue;
        if (icon && *icon != runner.icon)
            return std::nullopt;
        icon = runner.icon;
    }
    return icon;
}

} // namespace vendelo::platform
