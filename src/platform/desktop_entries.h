// Desktop entries (the .desktop files of the XDG applications folders) as far as icons need
// them: which entry runs a program, and its Icon.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vendelo::platform {

// The data folders, first the one that takes precedence: $XDG_DATA_HOME (or
// ~/.local/share), then $XDG_DATA_DIRS, as GLib and GTK read them (once per process).
std::vector<std::filesystem::path> session_data_dirs();

// The Icon of the application entry under <data dir>/applications that runs `program`: the
// first word of its Exec, looked up on PATH when it holds no slash, is that file (links
// resolved). An entry shadows those with the same desktop-file id in later folders, and a
// hidden one takes its id away. Entries whose Exec is the program alone (field codes aside)
// speak for it before those that pass it arguments (a launcher runs many things); when the
// entries that speak disagree on the icon, the answer is nothing, as when none matches.
std::optional<std::string> desktop_entry_icon(const std::filesystem::path& program,
    const std::vector<std::filesystem::path>& data_dirs);

} // namespace vendelo::platform
