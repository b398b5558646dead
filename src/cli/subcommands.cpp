/*
 * Holds the fixed table that ties each subcommand's name and help text to the function that runs
 * it; main reads it both for dispatch and for the usage text.
 */
#include "cli/subcommands.h"

#include "util/version.h"
#include "cli/invoke_command.h"

#include <cstdio>

namespace vendelo::cli {

// Declared by hand, so the parameter lists must match the definitions or linking fails.
int run_velk(const std::vector<std::string>& args);
int run_commands(const std::vector<std::string>& args);

// One line per subcommand, in the order --help lists them.
static const Subcommand table[] = {
    { "version", "version", "print Vendelo's version", [](const std::vector<std::string>&) { return (std::puts(app_version), 0); } },
    { "velk", "velk [--document] FILE", "print a velk text (FILE or - for stdin) as JSON", run_velk },
    { "invoke", "invoke COMMAND [JSON-ARGS]", "run one command of the page's command table; JSON result on stdout", run_invoke_command },
    { "commands", "commands", "print the command table (argument keys, sync or async) as JSON", run_commands },
};

// The span views a static array, so it stays valid while the program runs.
std::span<const Subcommand> subcommands() { return table; }

} // namespace vendelo::cli
