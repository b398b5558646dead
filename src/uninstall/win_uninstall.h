// The uninstall entries under HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall in
// the registry store: "Vendelo" for Vendelo itself, "Vendelo.<sanitised id>" per package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/known_folders.h"
#include "platform/registry_store.h"
#include "platform/self_delete.h"
#include "util/result.h"

namespace vendelo {
class App;
}

namespace vendelo::win_uninstall {

inline constexpr std::string_view uninstall_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Where 32-bit programs' entries lie in HKLM on a 64-bit system.
inline constexpr std::string_view wow64_uninstall_key = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// ASCII letters, digits, "_", "-" and "." stay; every other character becomes one "_".
std::string sanitize_key_name(std::string_view id);

// "<uninstall key>\Vendelo.<sanitised id>": where an id's entry goes unless another id
// already has it.
std::string package_key(std::string_view id);

// The id an entry belongs to: the one the deep link of its UninstallString carries.
// Nothing when the entry has no such link.
std::optional<std::string> entry_owner(const platform::RegistryStore&, std::string_view key);

// The key of the id's own entry: the sanitised key, or "<that key> (n)" when ids whose
// sanitised names agree took turns; nothing when the id has no entry.
std::optional<std::string> find_package_entry(const platform::RegistryStore&, std::string_view id);

// The InstallLocation of the id's own entry: the folder its installation used.
std::optional<std::filesystem::path> recorded_install_folder(const platform::RegistryStore&, std::string_view id);

// EstimatedSize: bytes / 1024, or 4294967295 when that does not fit 32 bits.
uint32_t estimated_size_kib(uint64_t bytes);

// The ten values of a package entry, in the id's own entry, else in the first key of
// its sanitised name that no other id holds. The deep link in UninstallString carries
// the id percent-encoded. `launcher` unknown gives "" in its place. (`register` is a
// C++ keyword.)
Status register_package(platform::RegistryStore&, const std::optional<std::filesystem::path>& launcher,
    std::string_view id, std::string_view name, std::string_view version, const std::filesystem::path& folder,
    const std::filesystem::path& executable, uint64_t size);

// Vendelo's own entry.
Status register_self(platform::RegistryStore&, std::string_view version, const std::filesystem::path& executable,
    uint64_t size);

// Deletes the id's own entry with everything below it; no entry is success.
Status unregister(platform::RegistryStore&, std::string_view id);

// What uninstall_self works on; tests inject every part so nothing real is touched.
struct SelfUninstall {
    platform::RegistryStore* registry = nullptr;
    // The folder holding Vendelo's data ("<LOCALAPPDATA>/Quorvane/Vendelo"); none skips.
    std::optional<std::filesystem::path> data_folder;
    std::optional<std::filesystem::path> executable;
    uint64_t pid = 0;
    // Starts the deletion of the executable once `pid` has ended; not waited for.
    platform::SelfDelete start_self_delete;
};

// "<LocalAppData>/Quorvane/Vendelo"; none when that folder is unknown.
std::optional<std::filesystem::path> data_folder(const platform::KnownFolders&);

// Removes the own entry and the data folder and starts the executable's deletion; every
// failure is ignored.
void uninstall_self(const SelfUninstall&);

// The "--uninstall-self" path with the App's injected executable, known folders,
// registry store and self-deletion.
void uninstall_self(App&);

} // namespace vendelo::win_uninstall
