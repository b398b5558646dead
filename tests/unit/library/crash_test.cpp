// A process killed with SIGKILL in the middle of saving data.velk leaves the old
// library or the new one, never a mix or a fragment.
#include "child_process.h"
#include "crash_libraries.h"
#include "library/library_file.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

namespace vendelo::library {
namespace {

using test::ChildProcess;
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
    // The saver reports each finished save and waits for the go of the next, so
    // every kill comes while a save runs, whatever the machine's speed. The delay
    // before the kill spreads the kills over the save (any outcome is checked).
    std::mt19937 random(12345);
    std::chrono::microseconds save_time { 0 };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ChildProcess saver = ChildProcess::start(LIBRARY_SAVE_LOOP, { dir.string() });
        ASSERT_GT(saver.pid, 0);
        // saves finished before the one that is killed; its parity alternates
        const int finished = 1 + round % 2 + 2 * std::uniform_int_distribution<int>(0, 1)(random);
        char byte = 0;
        for (int done = 0;;) {
            auto asked = std::chrono::steady_clock::now();
            ASSERT_EQ(::read(saver.from_child, &byte, 1), 1) << "the saver stopped";
            if (done > 0)
                save_time = std::max(save_time, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - asked));
            if (++done == finished)
                break;
            ASSERT_EQ(::write(saver.to_child, "g", 1), 1);
        }
        const std::string& before = texts[(finished - 1) % 2];
        const std::string& during = texts[finished % 2];
        ASSERT_EQ(TempEnv::read(dir / "data.velk"), before) << "after a finished save";

        ASSERT_EQ(::write(saver.to_child, "g", 1), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, save_time.count())(random)));
        ::kill(saver.pid, SIGKILL);
        int status = saver.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself";
        std::string text = TempEnv::read(dir / "data.velk");
        EXPECT_TRUE(text == before || text == during) << text.size() << " bytes";
    }
}

} // namespace
} // namespace vendelo::library
