/*
 * Builds the set of platform backends; one environment variable switches shortcuts and
 * self-deletion together, so both use the same kind of script host.
 */
#include "platform/services.h"

#include <cstdlib>
#include <string_view>

namespace vendelo::platform {

Services default_services()
{
    Services services;
    services.folders = known_folders();
    // open_default() also takes in the Wine prefix's hives, read-only.
    services.registry = std::make_shared<RegistryStore>(RegistryStore::open_default());
    const char* choice = std::getenv("VENDELO_SHORTCUTS");
    // An unset variable is null and must not reach string_view. The match is exact, so
    // "PowerShell" takes the other branch.
    if (choice && std::string_view(choice) == "powershell") {
        // Reads `folders`, which therefore has to be filled in first.
        services.links = make_powershell_links(services.folders.roaming_app_data);
        services.self_delete = start_powershell_self_delete;
    } else {
        services.links = make_xdg_links();
        services.self_delete = start_shell_self_delete;
    }
    services.processes = make_process_runner();
    services.opener = make_desktop_opener();
    services.credentials = secret_service_credential_store("vendelo");
    services.desktop_icons = make_desktop_icons();
    return services;
}

} // namespace vendelo::platform
