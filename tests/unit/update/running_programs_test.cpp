// Whether a program is running, against real processes: a copy of a program started
// directly (found by its exe, under other spellings of its path and through a link), a
// script run by an interpreter (found by its command line), and after they end.
#include "platform/running_programs.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

namespace vendelo::platform {
namespace {

namespace fs = std::filesystem;

template<typename Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

TEST(RunningPrograms, FoundByExeOrCommandLineUntilTheyEnd)
{
    std::string pattern = (fs::temp_directory_path() / "vendelo-running-XXXXXX").string();
    fs::path root = ::mkdtemp(pattern.data());
    fs::path program = root / "game";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);
    fs::create_symlink(program, root / "link");
    fs::path script = root / "tool.sh";
    std::ofstream(script) << "#!/bin/sh\n/bin/sleep \"$1\"\n";

    EXPECT_FALSE(is_program_running(program));

    pid_t direct = ::fork();
    if (direct == 0) {
        ::execl(program.c_str(), "game", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The script runs under sh, whose exe is the interpreter: only its command line names the script.
    pid_t interpreted = ::fork();
    if (interpreted == 0) {
        ::chdir(root.c_str());
        ::execl("/bin/sh", "sh", "-c", "sh ./tool.sh 30; true", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_TRUE(eventually([&] { return is_program_running(program); }));
    EXPECT_TRUE(is_program_running(root.string() + "//game"));
    EXPECT_TRUE(is_program_running(root / "link"));
    EXPECT_TRUE(eventually([&] { return is_program_running(script); })); // relative to the process's folder
    EXPECT_FALSE(is_program_running(root / "Game"));
    EXPECT_FALSE(is_program_running(root / "other"));

    for (pid_t pid : { direct, interpreted }) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(eventually([&] { return !is_program_running(program); }));
    fs::remove_all(root);
}

TEST(RunningPrograms, AProcessTableThatCannotBeReadMatchesNothing)
{
    EXPECT_FALSE(is_program_running("/bin/sh", "/nonexistent-proc"));
}

} // namespace
} // namespace vendelo::platform
