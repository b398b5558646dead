#include "util/task_pool.h"

#include "support/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>

namespace vendelo {
namespace {

// Counted by a thread's thread-local state as the thread exits, so a test can wait for a
// pool thread to be gone. (A promise set at thread exit would do, but ThreadSanitizer does
// not see the standard library's exit-time hand-over and reports a race.)
std::atomic<int> threads_ended = 0;
struct EndMarker {
    ~EndMarker() { ++threads_ended; }
};
thread_local EndMarker end_marker;

bool ended(int count)
{
    return test::eventually([count] { return threads_ended >= count; });
}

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
    // Idle threads never retire here, so the later tasks go to the waiting thread: one
    // it was not woken for would hang the test.
    TaskPool pool(std::chrono::hours(1));
    EXPECT_EQ(pool.run_and_wait([] { return 42; }), 42);
    EXPECT_THROW(pool.run_and_wait([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    // Idle threads retire and new ones start later. The first task's thread signals its
    // own end, so the second task surely finds no thread left to take it.
    threads_ended = 0;
    TaskPool quick(std::chrono::milliseconds(1));
    EXPECT_EQ(quick.run_and_wait([] {
        (void)&end_marker;
        return 1;
    }),
        1);
    ASSERT_TRUE(ended(1));
    // A pool that still counted the retired thread as idle would leave this task waiting.
    auto second = std::make_shared<std::promise<int>>();
    quick.spawn([second] { second->set_value(2); });
    auto second_value = second->get_future();
    ASSERT_EQ(second_value.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(second_value.get(), 2);
}

TEST(TaskPool, DestroyingThePoolWaitsForItsThreadsToExit)
{
    threads_ended = 0;
    {
        // One thread waiting for work when the pool goes, one retired on its idle timeout
        // and not yet joined, one still running its task.
        TaskPool pool;
        std::promise<void> started;
        std::promise<void> release;
        pool.spawn([&started, finish = release.get_future().share()] {
            (void)&end_marker;
            started.set_value();
            finish.wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        started.get_future().wait();
        pool.run_and_wait([] { (void)&end_marker; });
        TaskPool quick(std::chrono::milliseconds(1));
        quick.run_and_wait([] { (void)&end_marker; });
        EXPECT_TRUE(ended(1));
        release.set_value();
    }
    EXPECT_EQ(threads_ended, 3);
}

} // namespace
} // namespace vendelo
