// The PowerShell texts Vendelo runs for shortcuts and its own removal. Pure functions:
// every value enters a script only as an escaped single-quoted literal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vendelo::platform {

// Doubles every character that ends a PowerShell single-quoted literal: the ASCII
// apostrophe and the four typographic single quotes (U+2018..U+201B). Inside such a
// literal a doubled quote reads back as one, so the value itself is unchanged.
std::string escape_powershell_quotes(std::string_view text);

// Desktop part first, then the Start-menu part, joined by ";". `safe_name` is the
// result of safe_shortcut_name; at least one flag is set by every caller.
std::string build_create_shortcuts_script(std::string_view safe_name, std::string_view target, bool desktop,
    bool start_menu);

// The six lines that place "Uninstall <safe name>.lnk" in the install folder. `encoded_id`
// goes into the deep link as given (callers percent-encode it).
std::string build_uninstall_shortcut_script(std::string_view folder, std::string_view safe_name,
    std::string_view launcher, std::string_view encoded_id);

// The seven lines that delete the desktop and Start-menu shortcuts and the maker's folder
// when it is left empty.
std::string build_remove_shortcuts_script(std::string_view safe_name);

// Waits for `pid` (at most 30 s), then deletes `exe`.
std::string build_self_uninstall_script(uint64_t pid, std::string_view exe);

} // namespace vendelo::platform
