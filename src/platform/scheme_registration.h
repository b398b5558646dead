// Registers the "vendelo" URL scheme for the current user: a desktop entry
// ($XDG_DATA_HOME/applications/com.quorvane.vendelo.desktop) starting the executable with
// the URL as its only argument, and the default handler in $XDG_CONFIG_HOME/mimeapps.list
// (other lines kept). Called at every start; the caller ignores failures.
#pragma once

#include "util/result.h"

#include <filesystem>
#include <string>

namespace vendelo::platform {

struct SchemeRegistration {
    std::filesystem::path applications_dir; // where the desktop entry goes
    std::filesystem::path mimeapps_file;
    std::filesystem::path executable;
    std::string icon; // a path or an icon name
};

// The XDG places for the current environment; fails without HOME or XDG variables.
Result<SchemeRegistration> default_scheme_registration(const std::filesystem::path& executable, const std::string& icon);

Status register_url_scheme(const SchemeRegistration& registration);

// The Exec line's program argument, quoted as desktop entries require.
Result<std::string> desktop_exec_quote(const std::string& program);

} // namespace vendelo::platform
