/*
 * Scans the installed programs through the registry service and returns them as JSON rows.
 */
#include "commands/scan.h"

#include "core/app.h"
#include "registry/installed_scan.h"

namespace vendelo {

void register_scan_commands(CommandTable& table)
{
    table.add_sync("scan_registry", [](const CommandRequest& request) -> Result<Json> {
        Json rows = registry::serialize_scan_result(registry::scan_installed_programs(*request.app.services().registry));
        // Marking edits the serialized rows, so it comes last; without a known executable path
        // they go out unmarked.
        if (const auto& executable = request.app.executable_path())
            registry::mark_running_program(rows, *executable);
        return rows;
    });
}

} // namespace vendelo
