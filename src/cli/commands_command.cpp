// vendelo-cli commands: the native command table as JSON, one member per command:
// {"NAME": {"runs": "sync" | "async", "args": [argument keys in parameter order]}}.
// The page's own table is checked against this output.
#include "app/build_command_table.h"

#include <cstdio>

namespace vendelo::cli {

int run_commands(const std::vector<std::string>& args)
{
    if (!args.empty()) {
        std::fputs("usage: vendelo-cli commands\n", stderr);
        return 2;
    }
    Json table = Json::object();
    for (const auto& command : build_command_table().describe())
        table[command.name] = Json { { "runs", command.runs == CommandRuns::sync ? "sync" : "async" }, { "args", command.keys } };
    std::puts(table.dump(2).c_str());
    return 0;
}

} // namespace vendelo::cli
