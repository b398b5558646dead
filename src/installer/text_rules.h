// Text rules shared by shortcuts, scripts, uninstall entries and window addresses.
#pragma once

#include <string>
#include <string_view>

namespace vendelo::installer {

// Every character a Windows file name cannot hold, and every code point up to U+0020,
// becomes one space; other characters (non-ASCII included) are kept as they are.
std::string sanitize_file_name(std::string_view text);

// The shortcut file name without its extension: sanitised, trimmed of Unicode white
// space, trailing dots removed, "App" when nothing is left.
std::string safe_shortcut_name(std::string_view name);

// Doubles every character that ends a PowerShell single-quoted literal: the ASCII
// apostrophe and the four typographic single quotes (U+2018..U+201B). Inside such a
// literal a doubled quote reads back as one, so the value itself is unchanged.
std::string escape_powershell_quotes(std::string_view text);

} // namespace vendelo::installer
