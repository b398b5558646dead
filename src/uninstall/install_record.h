// What an install records about its folder beside its uninstall entry: whether it
// created the folder, and the entries the package wrote into it. An uninstall of a
// folder the install did not create removes only those (a user's saves in a folder they
// chose stay).
//
// Stored: the value "VendeloCreatedFolder" (REG_DWORD, 0 or 1) in the id's own uninstall
// entry, and the entry names in "<data folder>/installs/<entry key name, lower case>.json"
// as {"id": ..., "folder": ..., "entries": ["bin/", "bin/game", ...]}, folders with a
// trailing "/". An entry without the value is an older one: its whole folder is the
// install's, as before. Errors are the registry store's or the system's text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_store.h"
#include "util/result.h"

namespace vendelo::uninstall {

inline constexpr std::string_view created_folder_value = "VendeloCreatedFolder";

struct InstallRecord {
    bool created_folder = true;
    std::vector<std::string> entries; // relative names, "/" separators
    bool operator==(const InstallRecord&) const = default;
};

// Into the id's own entry (which must exist) and its file under `data_folder`.
Status write_install_record(platform::RegistryStore&, const std::optional<std::filesystem::path>& data_folder,
    std::string_view id, const std::filesystem::path& folder, const InstallRecord&);

// None for an entry without the record (or no entry). A record of a folder the install
// did not create whose file is missing, or names another id or folder, lists no entries.
std::optional<InstallRecord> read_install_record(const platform::RegistryStore&,
    const std::optional<std::filesystem::path>& data_folder, std::string_view id, const std::filesystem::path& folder);

// Where the file of the id's record is (or would be); none without an entry or data folder.
std::optional<std::filesystem::path> install_record_file(const platform::RegistryStore&,
    const std::optional<std::filesystem::path>& data_folder, std::string_view id);

// Removes the file of the id's record; call before its entry goes. Failures are ignored.
void remove_install_record(const platform::RegistryStore&, const std::optional<std::filesystem::path>& data_folder,
    std::string_view id);

} // namespace vendelo::uninstall
