/*
 * Resolves per-user base folders from environment variables, through a lookup function so the same
 * rules can run against something other than the process environment. absolute_variable is the
 * gate for the variables read here, xdg_home adds the fallback under HOME, and known_folders puts
 * the Windows names in front of that. desktop_folder also reads user-dirs.dirs in the config home.
 * Nothing is cached, so a later call sees the environment as it is then.
 */
#include "platform/known_folders.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace vendelo::platform {

namespace {

const char* process_environment(const char* name) { return std::getenv(name); }

std::optional<std::filesystem::path> absolute_variable(const EnvLookup& lookup, const char* name)
{
    const char* value = lookup(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    // The path copies the text, so the result does not depend on the environment's own buffer,
    // which a later setenv may replace.
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> resolve(const EnvLookup& lookup, const char* windows_name, XdgHome xdg)
{
    if (auto value = absolute_variable(lookup, windows_name))
        return value;
    return xdg_home(xdg, lookup);
}

// A value of user-dirs.dirs: "$HOME/…", "$HOME" or an absolute path, quoted, with
// backslash escapes.
std::optional<std::filesystem::path> user_dir_value(std::string value, const std::optional<std::filesystem::path>& home)
{
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string unescaped;
    // Drops one level of backslashes: a\"b becomes a"b. A lone backslash at the end has nothing to
    // escape and is kept.
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        unescaped += value[i];
    }
    // 6 is the length of "$HOME/", so "$HOME/Desk" with home /home/u gives /home/u/Desk. Without a
    // home both $HOME forms fall through to none, since they do not start with a slash.
    if (unescaped.rfind("$HOME/", 0) == 0 && home)
        return *home / unescaped.substr(6);
    if (unescaped == "$HOME" && home)
        return *home;
    if (!unescaped.empty() && unescaped.front() == '/')
        return std::filesystem::path(unescaped);
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> xdg_home(XdgHome which, const EnvLookup& lookup)
{
    struct Rule {
        const char* variable;
        const char* home_relative;
    };
    // The enum value is the index, so the rows must stay in the order of XdgHome and a new
    // enumerator needs its row at the same position.
    static constexpr Rule rules[] = {
        { "XDG_DATA_HOME", ".local/share" },
        { "XDG_CONFIG_HOME", ".config" },
        { "XDG_STATE_HOME", ".local/state" },
        { "XDG_CACHE_HOME", ".cache" },
    };
    const Rule& rule = rules[static_cast<std::size_t>(which)];
    if (auto value = absolute_variable(lookup, rule.variable))
        return value;
    if (auto home = absolute_variable(lookup, "HOME"))
        return *home / rule.home_relative;
    return std::nullopt;
}

std::optional<std::filesystem::path> xdg_home(XdgHome which) { return xdg_home(which, process_environment); }

std::optional<std::filesystem::path> desktop_folder(const EnvLookup& lookup)
{
    auto home = absolute_variable(lookup, "HOME");
    if (auto config = xdg_home(XdgHome::config, lookup)) {
        std::ifstream in(*config / "user-dirs.dirs");
        std::string line;
        // The first usable entry wins; one with an unusable value is passed over and reading goes
        // on. A missing file ends the loop at once, which leads to the Desktop fallback.
        while (std::getline(in, line)) {
            static constexpr std::string_view key = "XDG_DESKTOP_DIR=";
            size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
                continue;
            if (auto folder = user_dir_value(line.substr(start + key.size()), home))
                return folder;
        }
    }
    if (home)
        return *home / "Desktop";
    return std::nullopt;
}

std::optional<std::filesystem::path> desktop_folder() { return desktop_folder(process_environment); }

KnownFolders known_folders(const EnvLookup& lookup)
{
    return KnownFolders {
        resolve(lookup, "LOCALAPPDATA", XdgHome::data),
        resolve(lookup, "APPDATA", XdgHome::config),
        absolute_variable(lookup, "HOME"),
    };
}

KnownFolders known_folders() { return known_folders(process_environment); }

std::optional<std::filesystem::path> home_folder() { return absolute_variable(process_environment, "HOME"); }

void export_known_folder_variables()
{
    auto folders = known_folders();
    // The final argument 0 keeps a variable that already exists. A folder that could not be
    // resolved leaves its variable alone.
    if (folders.local_app_data)
        ::setenv("LOCALAPPDATA", folders.local_app_data->c_str(), 0);
    if (folders.roaming_app_data)
        ::setenv("APPDATA", folders.roaming_app_data->c_str(), 0);
}

} // namespace vendelo::platform
