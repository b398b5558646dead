/*
 * Starts the shell helper on a child process that only waits, and checks that the file outlives
 * the child's run and is gone after its end.
 */
#include "platform/self_delete.h"
#include "support/temp_env.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vendelo::platform {
namespace {

namespace fs = std::filesystem;
using test::TempEnv;

TEST(StartSelfDelete, DeletesTheFileOnceTheProcessHasEnded)
{
    TempEnv env;
    // The quote, spaces and $( ) would break the helper's command, or run as one, if the path were
    // not quoted.
    fs::path exe = env.root() / "it's a $(test) exe";
    TempEnv::write(exe, "binary");
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_TRUE(start_shell_self_delete(static_cast<uint64_t>(child), exe).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(fs::exists(exe)) << "deleted while the process still ran";
    kill(child, SIGKILL);
    // Until it is reaped, the killed child is a zombie whose pid still exists.
    waitpid(child, nullptr, 0);
    // Only a limit for a helper that never acts; a loaded machine may take its time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (fs::exists(exe) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(exe));
}

} // namespace
} // namespace vendelo::platform
