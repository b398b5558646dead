// Registers the "vendelo" URL scheme for the current user: a desktop entry
// ($XDG_DATA_HOME/applications/com.quorvane.vendelo.desktop) starting the executable with
// the URL as its only argument, its icon in the user's hicolor icon theme folder
// ($XDG_DATA_HOME/icons/hicolor/32x32/apps, which outlives the session), and the default
// handler in $XDG_CONFIG_HOME/mimeapps.list (other lines kept). Called at every start; the
// caller ignores failures.
#pragma once

#include "util/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vendelo::platform {

struct SchemeRegistration {
    std::filesystem::path applications_dir; // where the desktop entry goes
    std::filesystem::path icons_dir;        // where the icon goes
    std::filesystem::path mimeapps_file;
    std::filesystem::path executable;
    std::string icon_png; // the 32x32 icon; when it cannot be written, Icon= names a theme icon
};

// The XDG places for the current environment; fails without HOME or XDG variables.
Result<SchemeRegistration> default_scheme_registration(const std::filesystem::path& executable, std::string icon_png);

Status register_url_scheme(const SchemeRegistration& registration);

// The files register_url_scheme replaces (each through a temporary beside it).
std::vector<std::filesystem::path> scheme_registration_files(const SchemeRegistration& registration);

// The Exec line's program argument, quoted as desktop entries require.
Result<std::string> desktop_exec_quote(const std::string& program);

} // namespace vendelo::platform
