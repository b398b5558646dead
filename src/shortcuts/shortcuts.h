// Shortcut operations with their logging rules, over the App's ShellLinks backend.
// Thread-safe: no state is shared; the backends only touch files or start PowerShell.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell_links.h"

namespace vendelo::shortcuts {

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

} // namespace vendelo::shortcuts
