// The registry store: Windows-registry-shaped keys and values kept as one JSON
// document per hive. Key and value names compare case-insensitively (ASCII) and
// keep their case. Nothing is cached: every call reads the document anew, and
// every write happens under flock on a lock file, to a temporary sibling that
// is then renamed over the document, so a reader never sees a torn document.
//
// Document layout (<dir>/HKCU.json, <dir>/HKLM.json), keys flattened with "\":
//   {
//     "SOFTWARE\\Valve\\Steam": { "SteamPath": "c:/steam" },             a bare string is REG_SZ
//     "SOFTWARE\\GOG.com\\Games\\1207": {
//       "EXE":   { "type": "REG_EXPAND_SZ", "data": "D:\\x.exe" },         typed form for the rest:
//       "Flags": { "type": "REG_DWORD", "data": 1 }                     REG_QWORD, REG_MULTI_SZ ([..]),
//     },                                                                REG_BINARY (hex text)
//     "SOFTWARE\\Locked": { "@deny": true }                              opening it (or below) is refused
//   }
// Ancestors of a listed key exist implicitly. A damaged document reads as empty
// and is never overwritten.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendelo::platform {

class RegistryOverlay; // registry_tree.h

enum class Hive {
    CurrentUser,  // "HKCU"; the only hive Vendelo writes
    LocalMachine, // "HKLM"
};

enum class RegistryType {
    String,       // REG_SZ
    ExpandString, // REG_EXPAND_SZ (kept unexpanded)
    MultiString,  // REG_MULTI_SZ
    DWord,        // REG_DWORD
    QWord,        // REG_QWORD
    Binary,       // REG_BINARY (bytes kept as lower-case hex text)
};

struct RegistryValue {
    RegistryType type = RegistryType::String;
    std::string text;                 // String, ExpandString, Binary (hex)
    std::uint64_t number = 0;         // DWord, QWord
    std::vector<std::string> strings; // MultiString

    static RegistryValue string(std::string text) { return { RegistryType::String, std::move(text), 0, {} }; }
    static RegistryValue dword(std::uint32_t n) { return { RegistryType::DWord, {}, n, {} }; }
    static RegistryValue qword(std::uint64_t n) { return { RegistryType::QWord, {}, n, {} }; }

    // REG_SZ or REG_EXPAND_SZ: what the Windows callers read as "a string value".
    bool is_string() const { return type == RegistryType::String || type == RegistryType::ExpandString; }
    bool operator==(const RegistryValue&) const = default;
};

class RegistryStore {
public:
    // The folder holding the hive documents: $VENDELO_REGISTRY_DIR, else
    // $XDG_STATE_HOME/vendelo/registry, else ~/.local/state/vendelo/registry.
    static std::filesystem::path default_directory();
    // The default folder, with the Wine prefix's registry files as a read-only overlay.
    static RegistryStore open_default();

    explicit RegistryStore(std::filesystem::path directory);
    const std::filesystem::path& directory() const { return m_directory; }
    std::filesystem::path document_path(Hive) const;

    // Key paths use "\" between components ("SOFTWARE\Valve\Steam"); "/" is not a separator.
    // A key exists when it was created, holds values, or is an ancestor of one that does.
    // Errors: "registry key not found", "access denied".
    Status open_key(Hive, std::string_view key) const;
    // Names of the direct subkeys, sorted case-insensitively, each once.
    Result<std::vector<std::string>> subkeys(Hive, std::string_view key) const;
    // The value, or nothing when the key or the value is missing.
    Result<std::optional<RegistryValue>> get_value(Hive, std::string_view key, std::string_view name) const;
    // Every value of a key, in document order.
    Result<std::vector<std::pair<std::string, RegistryValue>>> values(Hive, std::string_view key) const;
    // The values of each direct subkey, in subkeys() order, read in one go: all of
    // them, or only those named. A subkey that cannot be opened is left out.
    Result<std::vector<std::pair<std::string, std::vector<std::pair<std::string, RegistryValue>>>>>
    subkey_values(Hive, std::string_view key, const std::vector<std::string>& names = {}) const;
    // Convenience: the value when it exists and is a string (REG_SZ / REG_EXPAND_SZ).
    std::optional<std::string> read_string(Hive, std::string_view key, std::string_view name) const;

    Status create_key(Hive, std::string_view key);
    Status set_value(Hive, std::string_view key, std::string_view name, const RegistryValue&);
    Status delete_value(Hive, std::string_view key, std::string_view name);
    // Removes the key and everything below it; a missing key is not an error.
    Status delete_tree(Hive, std::string_view key);

    // Read-only sources the reads take in after the hive document: a key exists when
    // any source has it, subkeys are merged, and a value the document lacks comes from
    // the first source that has it. Writes never reach them; "@deny" applies to all.
    void add_overlay(std::shared_ptr<const RegistryOverlay> overlay) { m_overlays.push_back(std::move(overlay)); }
    const std::vector<std::shared_ptr<const RegistryOverlay>>& overlays() const { return m_overlays; }

private:
    std::filesystem::path m_directory;
    std::vector<std::shared_ptr<const RegistryOverlay>> m_overlays;
};

} // namespace vendelo::platform
