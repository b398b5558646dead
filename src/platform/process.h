// Starting other programs: posix_spawn with an argument vector (never a shell),
// an optional working folder, every descriptor above stderr closed in the child
// and a session of its own. Detached children are reaped by a waiter thread,
// so none is left a zombie; SIGCHLD is left alone.
#pragma once

#include "util/result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vendelo::platform {

struct SpawnOptions {
    std::string program;                    // a path, or a name looked up on PATH when search_path
    std::vector<std::string> args;          // one element per argument, after the program
    std::optional<std::string> working_dir; // unchanged; the start fails when it does not exist
    bool search_path = false;
    bool new_session = true; // setsid: not killed with our terminal or process group
};

struct ExitStatus {
    bool exited = false; // ended normally; code is then valid
    int code = 0;
    int signal = 0; // the terminating signal otherwise
};

// Starts the program and returns its process id at once; the error is the system's text
// ("No such file or directory", ...).
Result<int> spawn_detached(const SpawnOptions&);

// Starts the program and returns at once; a waiter thread reaps it and then calls
// on_exit (on that thread) with how it ended.
Result<int> spawn_watched(const SpawnOptions&, std::function<void(ExitStatus)> on_exit);

// Starts the program and waits for it to end.
Result<ExitStatus> run_and_wait(const SpawnOptions&);

// The system's text for an errno value.
std::string os_error_text(int error_number);

// What modules start programs through (the App holds one), so tests can stand in.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual Result<int> spawn_detached(const SpawnOptions&) = 0;
};

// spawn_detached above.
std::unique_ptr<ProcessRunner> make_process_runner();

} // namespace vendelo::platform
