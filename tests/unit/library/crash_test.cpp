// A process killed with SIGKILL in the middle of saving data.velk leaves the old
// library or the new one, never a mix or a fragment.
#include "crash_libraries.h"
#include "library/library_file.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vendelo::library {
namespace {

using test::TempEnv;

TEST(CrashSafety, KilledWhileSavingLeavesOldOrNewLibrary)
{
    TempEnv env;
    auto dir = env.custom_dir();
    std::string texts[2];
    for (int v = 0; v < 2; ++v) {
        LibraryData data = crash::version(v);
        texts[v] = library_text(data.settings, data.items).value();
    }
    std::mt19937 random(12345);
    int seen[2] = { 0, 0 };
    for (int round = 0; round < 20; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(ready[1], STDOUT_FILENO);
            ::execl(LIBRARY_SAVE_LOOP, LIBRARY_SAVE_LOOP, dir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char buffer[8] = {};
        ASSERT_GT(::read(ready[0], buffer, sizeof buffer), 0) << "the saver did not start";
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself";
        std::string text = TempEnv::read(dir / "data.velk");
        bool old_text = text == texts[0], new_text = text == texts[1];
        ASSERT_TRUE(old_text || new_text) << "round " << round << ": " << text.size() << " bytes";
        ++seen[new_text ? 1 : 0];
    }
    // Both versions were caught at least once, so the kills did land mid-cycle.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

} // namespace
} // namespace vendelo::library
