/*
 * Works out the folders behind the catalog's path placeholders and puts them into path patterns.
 * Resolving reads the environment first and looks for Steam afterwards, because the last Steam
 * fallback is built from the pf86 value found just before. Expansion is plain text replacement
 * over the resolved values and reads neither the environment nor the disk.
 */
#include "catalog/roots.h"

#include "platform/drive_map.h"
#include "platform/known_folders.h"
#include "platform/registry_store.h"
#include "util/text.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace vendelo::catalog {

namespace fs = std::filesystem;

namespace {

// Unset or not valid UTF-8 counts as missing; set but empty is the empty text.
std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !text::is_valid_utf8(value))
        return std::nullopt;
    return std::string(value);
}

// A text that maps to no host path, or to an empty one, counts as not existing.
bool exists_on_host(std::string_view text)
{
    auto host = platform::to_host_path(text);
    if (!host || host->empty())
        return false;
    // With an error code, a failed lookup gives false instead of throwing.
    std::error_code ec;
    return fs::exists(fs::path(*host), ec);
}

void replace_all(std::string& text, std::string_view what, std::string_view with)
{
    size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        // Steps past the inserted value, so a value that holds the searched text is not expanded
        // again and the loop ends.
        at += with.size();
    }
}

} // namespace

CatalogRoots resolve_catalog_roots(const platform::RegistryStore* registry)
{
    CatalogRoots roots;
    roots.pf = environment("PROGRAMFILES").value_or("C:\\Program Files");
    roots.pf86 = environment("PROGRAMFILES(X86)").value_or("C:\\Program Files (x86)");
    roots.appdata = environment("APPDATA").value_or("");
    roots.localappdata = environment("LOCALAPPDATA").value_or("");

    auto steam_path = registry ? registry->read_string(platform::Hive::CurrentUser, "SOFTWARE\\Valve\\Steam", "SteamPath")
                               : std::nullopt;
    if (steam_path && !steam_path->empty()) {
        roots.steam = *steam_path;
        // "C:/Steam" becomes "C:\Steam", matching the separators of the suffix added below.
        for (auto& c : roots.steam) {
            if (c == '/')
                c = '\\';
        }
    } else {
        // The Linux Steam client's own folder stands in for the registry value.
        std::string linux_steam;
        if (auto home = platform::home_folder(); home && text::is_valid_utf8(home->native()))
            linux_steam = home->string() + "/.steam/steam";
        std::error_code ec;
        if (!linux_steam.empty() && fs::exists(linux_steam, ec))
            roots.steam = linux_steam;
        else if (exists_on_host(roots.pf86 + "\\Steam"))
            roots.steam = roots.pf86 + "\\Steam";
    }
    // Without a Steam folder this stays empty; the suffix alone would look like a real path.
    if (!roots.steam.empty())
        roots.steam_common = roots.steam + "\\steamapps\\common";
    return roots;
}

std::string expand_path_placeholders(const CatalogRoots& roots, std::string_view pattern)
{
    std::string out(pattern);
    // The closing brace is part of each searched text, so "{pf}" does not match inside "{pf86}".
    replace_all(out, "{steam_common}", roots.steam_common);
    replace_all(out, "{steam}", roots.steam);
    replace_all(out, "{localappdata}", roots.localappdata);
    replace_all(out, "{appdata}", roots.appdata);
    replace_all(out, "{pf86}", roots.pf86);
    replace_all(out, "{pf}", roots.pf);
    return out;
}

} // namespace vendelo::catalog
