// The Windows known folders the app relies on, on Linux:
//   LocalAppData   = $LOCALAPPDATA, else $XDG_DATA_HOME, else ~/.local/share
//   RoamingAppData = $APPDATA, else $XDG_CONFIG_HOME, else ~/.config
//   the home folder = $HOME
// Only absolute values count. Modules that read LOCALAPPDATA / APPDATA directly agree
// with these once export_known_folder_variables() has run.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace vendelo::platform {

struct KnownFolders {
    std::optional<std::filesystem::path> local_app_data;
    std::optional<std::filesystem::path> roaming_app_data;
    std::optional<std::filesystem::path> home = {};
};

using EnvLookup = std::function<const char*(const char* name)>;

KnownFolders known_folders(const EnvLookup& lookup);
KnownFolders known_folders(); // from the process environment

// $HOME when it is absolute: KnownFolders::home, for code that is not handed one.
std::optional<std::filesystem::path> home_folder();

// Sets LOCALAPPDATA and APPDATA from the rules above when they are unset. Call first
// thing in main, before any thread starts (the environment is not thread-safe).
void export_known_folder_variables();

} // namespace vendelo::platform
