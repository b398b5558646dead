// The table of vendelo-cli subcommands; each one is defined in its own source file.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace vendelo::cli {

struct Subcommand {
    const char* name;
    const char* usage;
    const char* summary;
    int (*run)(const std::vector<std::string>& args);
};

std::span<const Subcommand> subcommands();

} // namespace vendelo::cli
