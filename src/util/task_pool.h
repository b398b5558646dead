// An elastic pool of threads: a task never waits behind another one, because a new
// thread starts whenever no idle one is ready; idle threads end after a while.
// Async commands can wait minutes (a browser sign-in, a download), so a fixed-size
// pool could starve. Destroying the pool waits for its running tasks and joins every
// thread it started.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace vendelo {

class TaskPool {
public:
    explicit TaskPool(std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Runs `task` on a pool thread. Throws std::system_error if no thread can start.
    void spawn(std::function<void()> task);

    // Runs `work` on the pool and waits for its value (exceptions travel along).
    template<typename F>
    auto run_and_wait(F work) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        auto packaged = std::make_shared<std::packaged_task<R()>>(std::move(work));
        auto future = packaged->get_future();
        spawn([packaged] { (*packaged)(); });
        return future.get();
    }

    // Blocks until no task is queued or running (for tests and the command-line tool).
    void wait_idle();

    struct State; // shared with the pool's threads

private:
    std::shared_ptr<State> m_state;
};

} // namespace vendelo
