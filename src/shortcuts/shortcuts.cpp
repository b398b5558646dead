/*
 * Prepares names, paths and links for the ShellLinks backend and decides what becomes of its
 * failures. Every name passes through safe_shortcut_name, so creating, finding and removing reach
 * the same file name for the same raw name. The operations that change shortcuts return nothing,
 * so a caller cannot tell from them whether the backend succeeded.
 */
#include "shortcuts/shortcuts.h"

#include <iostream>

#include "shortcuts/names.h"
#include "util/text.h"

namespace vendelo::shortcuts {

namespace fs = std::filesystem;

void create_shortcuts(platform::ShellLinks& links, const std::string& name, const std::string& target,
    bool desktop, bool start_menu)
{
    (void)links.create_shortcuts(safe_shortcut_name(name), text::to_valid_utf8(target), desktop, start_menu);
}

void write_uninstall_shortcut(platform::ShellLinks& links, const std::optional<fs::path>& launcher,
    const std::string& name, const std::string& id, const fs::path& folder)
{
    if (!launcher)
        return;
    auto status = links.write_uninstall_shortcut(text::to_valid_utf8(folder.string()), safe_shortcut_name(name),
        text::to_valid_utf8(launcher->string()), uninstall_link(id));
    if (!status.ok())
        std::cerr << "write_uninstall_shortcut failed for " << id << ": " << status.error().message() << "\n";
}

void remove_shortcuts(platform::ShellLinks& links, const std::string& name)
{
    auto status = links.remove_shortcuts(safe_shortcut_name(name));
    if (!status.ok())
        std::cerr << "remove_shortcuts failed for " << name << ": " << status.error().message() << "\n";
}

std::optional<fs::path> start_menu_shortcut_path(const platform::ShellLinks& links, const std::string& name)
{
    // Must clean the name exactly as create_shortcuts does, or the lookup would ask for a
    // different file.
    return links.start_menu_shortcut_path(safe_shortcut_name(name));
}

void restore_store_shortcuts(platform::ShellLinks& links, const std::optional<fs::path>& launcher,
    const std::vector<StoreShortcutRepair>& records)
{
    for (const auto& record : records) {
        // The flags are desktop false and Start menu true, so the repair asks for no desktop
        // shortcut. A failed status in either call does not keep the following records from being
        // handled.
        create_shortcuts(links, record.name, record.install_path.string(), false, true);
        write_uninstall_shortcut(links, launcher, record.name, record.id, record.folder);
    }
}

} // namespace vendelo::shortcuts
