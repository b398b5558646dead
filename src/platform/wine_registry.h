// Wine's registry files, read only. A Wine prefix keeps HKEY_LOCAL_MACHINE in
// system.reg and the user's HKEY_CURRENT_USER in user.reg, as text:
//
//   WINE REGISTRY Version 2
//   ;; a comment
//   [Software\\Valve\\Steam] 1700000000        key path, "\" escaped, then a time
//   #time=1d9a...                               meta lines are passed over
//   "SteamPath"="c:/steam"                      REG_SZ; @= names the default value
//   "Dir"=str(2):"%SystemRoot%\\x"              str(N): a string of type N (2, 7)
//   "Size"=dword:00000400                       REG_DWORD
//   "Data"=hex:01,02,\                          REG_BINARY; hex(N): bytes of type N,
//     03,04                                     continued on the next line after "\"
//
// Strings escape "\", the delimiter, C escapes (\n, \t, ...), octal, and UTF-16 code
// units as \x followed by up to four hex digits. Vendelo never writes these files.
#pragma once

#include "platform/registry_tree.h"
#include "util/result.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace vendelo::platform {

struct WineRegistryText {
    RegistryTree tree;
    // Lines of no known shape, values outside a key and keys whose name cannot be
    // decoded (their values with them) were passed over; the first one's number.
    size_t skipped_lines = 0;
    size_t first_skipped_line = 0;
};

// Error "not a Wine registry file" when the first line is not the format's header.
// Value data is read when its key's values are: a value that cannot be read then is
// left out. Types the store has no name for (REG_NONE, links, ...) read as binary.
Result<WineRegistryText> parse_wine_registry(std::string text);

// $WINEPREFIX when it is an absolute path, else ~/.wine; nothing without a home.
std::optional<std::filesystem::path> wine_prefix();

// The prefix's files as a read-only overlay of the registry store, read and parsed
// anew on every read. A missing file holds nothing; an unreadable or damaged one
// logs one line to stderr and gives what could be read.
class WineRegistry : public RegistryOverlay {
public:
    explicit WineRegistry(std::filesystem::path prefix) : m_prefix(std::move(prefix)) {}
    std::shared_ptr<const RegistryTree> read(Hive) const override;
    std::filesystem::path file(Hive) const;

private:
    std::filesystem::path m_prefix;
};

// The overlay for wine_prefix(), or null when there is none.
std::shared_ptr<const RegistryOverlay> default_wine_registry();

} // namespace vendelo::platform
