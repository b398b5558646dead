// Shortcuts: a desktop and Start-menu entry per installed package and the "Uninstall"
// shortcut in its install folder. The callers pass names already made safe
// (safe_shortcut_name) and keep the logging rules; a backend only makes the files.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace vendelo::platform {

class ShellLinks {
public:
    virtual ~ShellLinks() = default;

    // The desktop shortcut and/or the one in the Start menu's "Quorvane" folder, both
    // starting `target` with no arguments.
    virtual Status create_shortcuts(const std::string& safe_name, const std::string& target, bool desktop,
        bool start_menu) = 0;
    // "Uninstall <safe_name>" in `folder`, starting `launcher` with `link` as its one argument.
    virtual Status write_uninstall_shortcut(const std::string& folder, const std::string& safe_name,
        const std::string& launcher, const std::string& link) = 0;
    // Deletes the desktop shortcut, the Start-menu ones (in "Quorvane" and directly in
    // the programs folder), then the "Quorvane" folder when it is left empty.
    virtual Status remove_shortcuts(const std::string& safe_name) = 0;
    // Where create_shortcuts puts the Start-menu shortcut; none when the folder is unknown.
    virtual std::optional<std::filesystem::path> start_menu_shortcut_path(const std::string& safe_name) const = 0;
    // The folders create_shortcuts writes files into, those that are known.
    virtual std::vector<std::filesystem::path> shortcut_folders() const { return {}; }
};

// The Linux backend: Desktop Entry files in the XDG places.
//   desktop:    XDG_DESKTOP_DIR (user-dirs.dirs) or $HOME/Desktop, when it exists
//   start menu: $XDG_DATA_HOME/applications/Quorvane (default ~/.local/share/applications)
//   uninstall:  <folder>/Uninstall <name>.desktop
std::unique_ptr<ShellLinks> make_xdg_links();

// PowerShell and WScript.Shell, as on Windows; each call runs one script and waits. The
// Start-menu shortcut is looked for below `roaming_app_data`; none: unknown.
std::unique_ptr<ShellLinks> make_powershell_links(std::optional<std::filesystem::path> roaming_app_data);

// Desktop Entry text of one launcher entry. Every Exec argument is double-quoted with the
// Desktop Entry Exec escapes, then the string escapes are applied; a program whose path
// holds "%" is started through `/bin/sh -c 'exec "$0" "$@"'`, which GLib's loader accepts.
// Fails on a control character in any value, which a key file line cannot carry.
Result<std::string> desktop_entry_text(const std::string& name, const std::string& program,
    const std::optional<std::string>& argument, const std::optional<std::string>& comment);

} // namespace vendelo::platform
