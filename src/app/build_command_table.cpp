#include "app/build_command_table.h"

#include "commands/catalog.h"
#include "commands/launch.h"
#include "commands/library.h"
#include "commands/shell.h"

namespace vendelo {

CommandTable build_command_table()
{
    CommandTable table;
    register_shell_commands(table);
    register_catalog_commands(table);
    register_library_commands(table);
    register_launch_commands(table);
    // Each subsystem adds its line here: register_<subsystem>_commands(table);
    return table;
}

} // namespace vendelo
