#include "platform/known_folders.h"

#include <cstdlib>
#include <string>

namespace vendelo::platform {

namespace {

const char* process_environment(const char* name) { return std::getenv(name); }

std::optional<std::filesystem::path> absolute_variable(const EnvLookup& lookup, const char* name)
{
    const char* value = lookup(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> resolve(const EnvLookup& lookup, const char* windows_name, const char* xdg_name,
    const char* home_relative)
{
    if (auto value = absolute_variable(lookup, windows_name))
        return value;
    if (auto value = absolute_variable(lookup, xdg_name))
        return value;
    if (auto home = absolute_variable(lookup, "HOME"))
        return *home / home_relative;
    return std::nullopt;
}

} // namespace

KnownFolders known_folders(const EnvLookup& lookup)
{
    return KnownFolders {
        resolve(lookup, "LOCALAPPDATA", "XDG_DATA_HOME", ".local/share"),
        resolve(lookup, "APPDATA", "XDG_CONFIG_HOME", ".config"),
        absolute_variable(lookup, "HOME"),
    };
}

KnownFolders known_folders() { return known_folders(process_environment); }

std::optional<std::filesystem::path> home_folder() { return absolute_variable(process_environment, "HOME"); }

void export_known_folder_variables()
{
    auto folders = known_folders();
    if (folders.local_app_data)
        ::setenv("LOCALAPPDATA", folders.local_app_data->c_str(), 0);
    if (folders.roaming_app_data)
        ::setenv("APPDATA", folders.roaming_app_data->c_str(), 0);
}

} // namespace vendelo::platform
