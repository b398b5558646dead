// vendelo-cli: Vendelo's headless entry point. Each subcommand lives in its own file.
#include "cli/subcommands.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The caller picks the stream. --help is not a row of the table, so its line is written
// separately.
void print_usage(FILE* out)
{
    std::fputs("usage: vendelo-cli COMMAND [ARGS...]\n\ncommands:\n", out);
    for (const auto& command : vendelo::cli::subcommands())
        std::fprintf(out, "  %-32s %s\n", command.usage, command.summary);
    std::fputs("  --help                           this text\n", out);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Asking for help succeeds on stdout with 0; giving no command is a usage error on stderr with
    // 2.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        print_usage(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    // The subcommand gets only the arguments after its own name, and its return value becomes the
    // exit code.
    for (const auto& command : vendelo::cli::subcommands()) {
        if (args[0] == command.name)
            return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    std::fprintf(stderr, "vendelo-cli: unknown command '%s'\n", args[0].c_str());
    print_usage(stderr);
    return 2;
}
