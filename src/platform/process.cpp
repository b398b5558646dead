/*
 * Starts child programs through posix_spawn and turns their wait status into a plain result. The
 * public entry points share one launcher and one wait loop and differ in who waits: a detached
 * thread, a detached thread that then runs a callback, or the caller itself. A program that cannot
 * be started yields an error text and no waiter.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vendelo::platform {

std::string os_error_text(int error_number) { return std::strerror(error_number); }

namespace {

Result<pid_t> start(const SpawnOptions& options)
{
    if (options.program.empty())
        return Error(os_error_text(ENOENT));
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int err = posix_spawn_file_actions_init(&actions))
        return Error(os_error_text(err));
    if (int err = posix_spawnattr_init(&attributes)) {
        // The file actions already exist here, so this early return has to release them; later
        // failures fall through to the shared cleanup instead.
        posix_spawn_file_actions_destroy(&actions);
        return Error(os_error_text(err));
    }
    // The first failure sticks: the later steps run only while err is zero, and control still
    // reaches both destroy calls.
    int err = 0;
    if (options.working_dir)
        err = posix_spawn_file_actions_addchdir_np(&actions, options.working_dir->c_str());
    if (!err)
        err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Blocked and ignored signals survive exec, so without these two flags the child would inherit
    // what the calling thread blocks or this process ignores.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.new_session)
        flags |= POSIX_SPAWN_SETSID;
    sigset_t empty_mask, default_signals;
    sigemptyset(&empty_mask);
    sigfillset(&default_signals);
    if (!err)
        err = posix_spawnattr_setflags(&attributes, flags);
    if (!err)
        err = posix_spawnattr_setsigmask(&attributes, &empty_mask);
    if (!err)
        err = posix_spawnattr_setsigdefault(&attributes, &default_signals);

    std::vector<char*> argv;
    // The pointers borrow the strings in options, which outlive the spawn call; the cast only
    // satisfies the C signature.
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const auto& arg : options.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (!err) {
        err = options.search_path
            ? posix_spawnp(&pid, options.program.c_str(), &actions, &attributes, argv.data(), environ)
            : posix_spawn(&pid, options.program.c_str(), &actions, &attributes, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (err)
        return Error(os_error_text(err));
    return pid;
}

ExitStatus wait_for(pid_t pid)
{
    int status = 0;
    // A signal handler can interrupt the wait, so EINTR retries. After another failure the result
    // is the default one, with exited false and signal 0.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return {};
    }
    ExitStatus out;
    if (WIFEXITED(status)) {
        out.exited = true;
        out.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        out.signal = WTERMSIG(status);
    }
    return out;
}

} // namespace

Result<int> spawn_detached(const SpawnOptions& options)
{
    pid_t pid = TRY(start(options));
    // The waiter owns nothing but the pid; it ends with the child.
    std::thread([pid] { wait_for(pid); }).detach();
    return static_cast<int>(pid);
}

Result<int> spawn_watched(const SpawnOptions& options, std::function<void(ExitStatus)> on_exit)
{
    pid_t pid = TRY(start(options));
    // The callback moves into the thread because this function returns while the child may still
    // run.
    std::thread([pid, on_exit = std::move(on_exit)] {
        ExitStatus status = wait_for(pid);
        if (on_exit)
            on_exit(status);
    }).detach();
    return static_cast<int>(pid);
}

Result<ExitStatus> run_and_wait(const SpawnOptions& options)
{
    pid_t pid = TRY(start(options));
    return wait_for(pid);
}

namespace {

class PosixRunner final : public ProcessRunner {
public:
    Result<int> spawn_detached(const SpawnOptions& options) override { return platform::spawn_detached(options); }
};

} // namespace

std::unique_ptr<ProcessRunner> make_process_runner() { return std::make_unique<PosixRunner>(); }

} // namespace vendelo::platform
