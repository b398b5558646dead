// Launching a library item: a program file started directly with its argument
// list, or, for a folder, the folder's main program chosen by name and size.
#pragma once

#include "platform/process.h"

#include "util/json_read.h"
#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo::library {

struct LaunchArgs {
    std::string path;
    std::vector<std::string> args;
    std::optional<std::string> working_dir;
};

struct ExeCandidate {
    std::string path;
    std::uint64_t size = 0;
    bool name_match = false;
};

// Letters and digits only (Unicode), case unchanged.
std::string normalize_exe_name(std::string_view text);

// Appends every acceptable program in and below `folder` (a host path), depth first in
// listing order; depth 0..4, a folder is not read once more than 400 are collected.
void find_main_executable(const std::string& folder, int depth, const std::string& folder_key, std::vector<ExeCandidate>& out);

// The program `launch_app` would start for `path`: for an existing folder the best
// candidate ("no executable found in folder <path>"), else the path itself (host form).
Result<std::string> choose_program(std::string_view path);

// Starts the program without waiting: argv exactly `args`, working folder `working_dir`
// or the program's own folder. "failed to launch <program>: <system text>".
Status launch(platform::ProcessRunner& runner, const LaunchArgs&);

} // namespace vendelo::library

namespace vendelo {

template<>
struct JsonRead<library::LaunchArgs> {
    static Result<library::LaunchArgs> read(const Json& value);
};

} // namespace vendelo
