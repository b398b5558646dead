#include "util/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>

namespace vendelo {
namespace {

TEST(TaskPool, BlockedTasksDoNotStarveNewOnes)
{
    TaskPool pool(std::chrono::milliseconds(200));
    // Eight tasks that only finish together: a fixed pool smaller than eight would hang.
    std::latch all_started(8);
    std::atomic<int> finished = 0;
    for (int i = 0; i < 8; ++i) {
        pool.spawn([&] {
            all_started.arrive_and_wait();
            ++finished;
        });
    }
    pool.wait_idle();
    EXPECT_EQ(finished, 8);
}

TEST(TaskPool, RunAndWaitCarriesValuesAndExceptions)
{
    TaskPool pool;
    EXPECT_EQ(pool.run_and_wait([] { return 42; }), 42);
    EXPECT_THROW(pool.run_and_wait([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    // Idle threads retire and new ones start later.
    TaskPool quick(std::chrono::milliseconds(1));
    EXPECT_EQ(quick.run_and_wait([] { return 1; }), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(quick.run_and_wait([] { return 2; }), 2);
}

} // namespace
} // namespace vendelo
