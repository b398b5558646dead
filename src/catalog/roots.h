// The values of the catalog's path placeholders, computed anew on every call from
// the environment, the registry store and the file system.
#pragma once

#include <string>
#include <string_view>

namespace vendelo::platform {
class RegistryStore;
}

namespace vendelo::catalog {

struct CatalogRoots {
    std::string pf;           // PROGRAMFILES, else "C:\Program Files" (through the drive map)
    std::string pf86;         // PROGRAMFILES(X86), else "C:\Program Files (x86)"
    std::string appdata;      // APPDATA, else empty
    std::string localappdata; // LOCALAPPDATA, else empty
    std::string steam;        // SteamPath from HKCU, else ~/.steam/steam, else pf86 + "\Steam" when they exist
    std::string steam_common; // steam + "\steamapps\common", empty when steam is
};

// `registry` is the App's store; without one, no registry value is read.
CatalogRoots resolve_catalog_roots(const platform::RegistryStore* registry);

// Replaces "{steam_common}", "{steam}", "{localappdata}", "{appdata}", "{pf86}", "{pf}"
// in that order, values inserted verbatim; other brace expressions stay.
std::string expand_path_placeholders(const CatalogRoots& roots, std::string_view pattern);

} // namespace vendelo::catalog
