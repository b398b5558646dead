/*
 * Assembles the full command table by passing one empty table through each subsystem's
 * registration function in turn, then returns it by value. The table is local to the call, so each
 * call starts afresh and its caller owns the result.
 */
#include "app/build_command_table.h"

#include "commands/archive.h"
#include "commands/art.h"
#include "commands/auth.h"
#include "commands/catalog.h"
#include "commands/icons.h"
#include "commands/installer.h"
#include "commands/launch.h"
#include "commands/library.h"
#include "commands/package_builder.h"
#include "commands/packs.h"
#include "commands/scan.h"
#include "commands/shell.h"
#include "commands/store.h"
#include "commands/system.h"
#include "commands/uninstall.h"
#include "commands/update.h"

namespace vendelo {

CommandTable build_command_table()
{
    CommandTable table;
    // A new subsystem needs its include above and its call here. With the call forgotten the build
    // still passes, but this function adds none of that subsystem's commands.
    register_shell_commands(table);
    register_catalog_commands(table);
    register_library_commands(table);
    register_launch_commands(table);
    register_installer_commands(table);
    register_uninstall_commands(table);
    register_icon_commands(table);
    register_system_commands(table);
    register_art_commands(table);
    register_auth_commands(table);
    register_archive_commands(table);
    register_package_builder_commands(table);
    register_pack_commands(table);
    register_scan_commands(table);
    register_store_commands(table);
    register_update_commands(table);
    // Each subsystem adds its line here: register_<subsystem>_commands(table);
    return table;
}

} // namespace vendelo
