#include "app/build_command_table.h"

#include "commands/shell.h"

namespace vendelo {

CommandTable build_command_table()
{
    CommandTable table;
    register_shell_commands(table);
    // Each subsystem adds its line here: register_<subsystem>_commands(table);
    return table;
}

} // namespace vendelo
