// The installed-program scan: programs found in the uninstall entries (HKLM, its
// WOW6432Node view, HKCU), in the Steam folder's own library and in GOG's entries,
// sorted by name and with neighbours in the same folder listed once. It only reads,
// afresh on every call, and never fails: whatever cannot be read is left out.
#pragma once

#include "platform/drive_map.h"
#include "platform/registry_store.h"
#include "util/json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vendelo::registry {

struct ScannedProgram {
    std::string name;
    std::string install_path;             // as the source names it (Windows text or a host path)
    std::optional<std::string> icon_path; // an existing file or folder the source names
    std::string source;                   // "registry", "steam" or "gog"
    std::string suggested_type;           // "APP" or "GAME"
    bool operator==(const ScannedProgram&) const = default;
};

// Paths are tested through the drive map. When the registry has no SteamPath, the
// Linux Steam folder (~/.steam/steam) stands in, joined with "/".
std::vector<ScannedProgram> scan_installed_programs(const platform::RegistryStore&);

// Stable sort by compare_scan_names, then drops each program whose folder equals
// that of the last one kept.
std::vector<ScannedProgram> sort_and_deduplicate(std::vector<ScannedProgram>);

// [{"name","installPath","iconPath" (or null),"source","suggestedType"}, ...]
Json serialize_scan_result(std::vector<ScannedProgram>);

// Whether an install path names the running program: its executable, or the folder
// holding it (the folder Vendelo's own uninstall entry gives). Drive-letter texts go
// through the drive map; relative and empty texts name nothing.
bool names_executable(std::string_view install_path, const std::filesystem::path& executable,
    const platform::DriveMap&);

// Adds "isVendelo": true to each serialized row whose installPath names `executable`,
// so the page never offers the program itself as a new library item.
void mark_running_program(Json& rows, const std::filesystem::path& executable,
    const platform::DriveMap& drives = platform::current_drive_map());

} // namespace vendelo::registry
