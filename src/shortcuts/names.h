// The names shortcut files get, and the deep link an uninstall shortcut or entry starts.
#pragma once

#include <string>
#include <string_view>

namespace vendelo::shortcuts {

// Every character a Windows file name cannot hold, and every code point up to U+0020,
// becomes one space; other characters (non-ASCII included) are kept as they are.
std::string sanitize_file_name(std::string_view text);

// The shortcut file name without its extension: sanitised, trimmed of Unicode white
// space, trailing dots removed, "App" when nothing is left.
std::string safe_shortcut_name(std::string_view name);

// The deep link an uninstall shortcut and an uninstall entry start: the id percent-encoded,
// so no id can add an argument to the launcher's command line.
std::string uninstall_link(std::string_view id);

} // namespace vendelo::shortcuts
