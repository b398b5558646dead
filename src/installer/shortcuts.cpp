/*
 * Puts the shortcut operations over a replaceable backend, chosen once by make_default_shell_links
 * or make_powershell_links. Each wrapper passes the name through safe_shortcut_name, so creating,
 * finding and removing a shortcut agree on its file name. Failures end here, logged or dropped,
 * and do not reach the caller.
 */
#include "installer/shortcuts.h"

#include <cstdlib>
#include <iostream>

#include "installer/scripts.h"
#include "installer/text_rules.h"
#include "platform/powershell.h"
#include "util/text.h"

namespace vendelo::installer {

namespace fs = std::filesystem;

namespace {

// Keeps no state: each change builds a script from its arguments and runs it.
class PowerShellLinks final : public platform::ShellLinks {
public:
    Status create_shortcuts(const std::string& safe_name, const std::string& target, bool desktop,
        bool start_menu) override
    {
        return platform::run_powershell(build_create_shortcuts_script(safe_name, target, desktop, start_menu));
    }

    Status write_uninstall_shortcut(const std::string& folder, const std::string& safe_name,
        const std::string& launcher, const std::string& link) override
    {
        static constexpr std::string_view prefix = "vendelo://uninstall/";
        std::string_view id = link;
        if (id.rfind(prefix, 0) == 0)
            id.remove_prefix(prefix.size());
        return platform::run_powershell(build_uninstall_shortcut_script(folder, safe_name, launcher, id));
    }

    Status remove_shortcuts(const std::string& safe_name) override
    {
        return platform::run_powershell(build_remove_shortcuts_script(safe_name));
    }

    std::optional<fs::path> start_menu_shortcut_path(const std::string& safe_name) const override
    {
        // Without APPDATA there is no base folder, so no path is given. The path is only composed;
        // whether the shortcut exists is not checked.
        const char* appdata = std::getenv("APPDATA");
        if (!appdata)
            return std::nullopt;
        return fs::path(appdata) / "Microsoft/Windows/Start Menu/Programs" / "Quorvane" / (safe_name + ".lnk");
    }
};

} // namespace

std::unique_ptr<platform::ShellLinks> make_powershell_links()
{
    return std::make_unique<PowerShellLinks>();
}

std::unique_ptr<platform::ShellLinks> make_default_shell_links()
{
    const char* choice = std::getenv("VENDELO_SHORTCUTS");
    // The null test must come first, since a string_view cannot be built from a null pointer.
    if (choice && std::string_view(choice) == "powershell")
        return make_powershell_links();
    return platform::make_xdg_links();
}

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
    // Folder and launcher are made valid UTF-8 before they reach the backend, as the target is in
    // create_shortcuts.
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
    return links.start_menu_shortcut_path(safe_shortcut_name(name));
}

// The desktop flag is false, so a repair does not bring back a desktop icon. A failure in one
// record does not stop the rest, as both calls swallow their errors.
void restore_store_shortcuts(platform::ShellLinks& links, const std::optional<fs::path>& launcher,
    const std::vector<StoreShortcutRepair>& records)
{
    for (const auto& record : records) {
        create_shortcuts(links, record.name, record.install_path.string(), false, true);
        write_uninstall_shortcut(links, launcher, record.name, record.id, record.folder);
    }
}

} // namespace vendelo::installer
