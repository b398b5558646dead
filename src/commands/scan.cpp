#include "commands/scan.h"

#include "platform/registry_store.h"
#include "registry/installed_scan.h"

namespace vendelo {

void register_scan_commands(CommandTable& table)
{
    table.add_sync("scan_registry", [](const CommandRequest&) -> Result<Json> {
        return registry::scan_result_json(registry::scan_installed_programs(platform::RegistryStore::open_default()));
    });
}

} // namespace vendelo
