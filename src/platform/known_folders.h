// The Windows known folders the app relies on, on Linux:
//   LocalAppData   = $LOCALAPPDATA, else $XDG_DATA_HOME, else ~/.local/share
//   RoamingAppData = $APPDATA, else $XDG_CONFIG_HOME, else ~/.config
//   the home folder = $HOME
// and the XDG base folders below. Only absolute values count: a relative or empty value is
// ignored, as if unset. Modules that read LOCALAPPDATA / APPDATA directly agree with these
// once export_known_folder_variables() has run. Shortcuts, the scheme registration and the
// registry store take their XDG folders from xdg_home and desktop_folder too.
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

enum class XdgHome {
    data,
    config,
    state,
    cache,
};

// $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_STATE_HOME or $XDG_CACHE_HOME when absolute; else
// ~/.local/share, ~/.config, ~/.local/state or ~/.cache under an absolute $HOME; else none.
std::optional<std::filesystem::path> xdg_home(XdgHome which, const EnvLookup& lookup);
std::optional<std::filesystem::path> xdg_home(XdgHome which); // from the process environment

// XDG_DESKTOP_DIR of <config home>/user-dirs.dirs ("$HOME/…", "$HOME" or an absolute path,
// quoted), else $HOME/Desktop; none without either.
std::optional<std::filesystem::path> desktop_folder(const EnvLookup& lookup);
std::optional<std::filesystem::path> desktop_folder();

// $HOME when it is absolute: KnownFolders::home, for code that is not handed one.
std::optional<std::filesystem::path> home_folder();

// Sets LOCALAPPDATA and APPDATA from the rules above when they are unset. Call first
// thing in main, before any thread starts (the environment is not thread-safe).
void export_known_folder_variables();

} // namespace vendelo::platform
