/*
 * Implements ShellLinks by building a PowerShell script for each change and waiting for it to
 * finish, so a script's failure comes back as the method's status. The roaming folder serves only
 * to work out a shortcut's path; the scripts ask Windows for their folders themselves.
 */
#include "platform/powershell.h"
#include "platform/powershell_scripts.h"
#include "platform/shell_links.h"

namespace vendelo::platform {

namespace fs = std::filesystem;

namespace {

class PowerShellLinks final : public ShellLinks {
public:
    explicit PowerShellLinks(std::optional<fs::path> roaming_app_data)
        : m_roaming_app_data(std::move(roaming_app_data))
    {
    }

    Status create_shortcuts(const std::string& safe_name, const std::string& target, bool desktop,
        bool start_menu) override
    {
        return run_powershell(build_create_shortcuts_script(safe_name, target, desktop, start_menu));
    }

    Status write_uninstall_shortcut(const std::string& folder, const std::string& safe_name,
        const std::string& launcher, const std::string& link) override
    {
        static constexpr std::string_view prefix = "vendelo://uninstall/";
        std::string_view id = link;
        if (id.rfind(prefix, 0) == 0)
            id.remove_prefix(prefix.size());
        return run_powershell(build_uninstall_shortcut_script(folder, safe_name, launcher, id));
    }

    Status remove_shortcuts(const std::string& safe_name) override
    {
        return run_powershell(build_remove_shortcuts_script(safe_name));
    }

    std::optional<fs::path> start_menu_shortcut_path(const std::string& safe_name) const override
    {
        if (!m_roaming_app_data)
            return std::nullopt;
        // Must name the same Programs\Quorvane folder and .lnk file that the create script writes,
        // or callers look in the wrong place. The path is only composed; whether the file exists
        // is not checked.
        return *m_roaming_app_data / "Microsoft/Windows/Start Menu/Programs" / "Quorvane" / (safe_name + ".lnk");
    }

private:
    std::optional<fs::path> m_roaming_app_data;
};

} // namespace

std::unique_ptr<ShellLinks> make_powershell_links(std::optional<fs::path> roaming_app_data)
{
    return std::make_unique<PowerShellLinks>(std::move(roaming_app_data));
}

} // namespace vendelo::platform
