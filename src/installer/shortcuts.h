// Shortcut operations with their logging rules, over a ShellLinks backend.
// Thread-safe: no state is shared; the backends only touch files or start PowerShell.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell_links.h"

namespace vendelo::installer {

// PowerShell and WScript.Shell, as on Windows; each call runs one script and waits.
std::unique_ptr<platform::ShellLinks> make_powershell_links();

// The backend by $VENDELO_SHORTCUTS: "powershell" selects the PowerShell one, anything
// else the Desktop Entry files of the Linux desktop.
std::unique_ptr<platform::ShellLinks> make_default_shell_links();

// Outcome ignored, nothing logged.
void create_shortcuts(platform::ShellLinks&, const std::string& name, const std::string& target, bool desktop,
    bool start_menu);

// Nothing when `launcher` is unknown; a failure logs
// "write_uninstall_shortcut failed for <id>: <error>".
void write_uninstall_shortcut(platform::ShellLinks&, const std::optional<std::filesystem::path>& launcher,
    const std::string& name, const std::string& id, const std::filesystem::path& folder);

// A failure logs "remove_shortcuts failed for <name>: <error>".
void remove_shortcuts(platform::ShellLinks&, const std::string& name);

std::optional<std::filesystem::path> start_menu_shortcut_path(const platform::ShellLinks&, const std::string& name);

struct StoreShortcutRepair {
    std::string name;
    std::string id;
    std::filesystem::path folder;
    std::filesystem::path install_path;
};

// Body of the start-up repair thread: per record, the Start-menu shortcut, then the
// uninstall shortcut.
void restore_store_shortcuts(platform::ShellLinks&, const std::optional<std::filesystem::path>& launcher,
    const std::vector<StoreShortcutRepair>& records);

} // namespace vendelo::installer
