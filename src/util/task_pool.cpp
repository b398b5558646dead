#include "util/task_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vendelo {

// Guarded by `mutex`: the queue and the counters. Threads hold a shared_ptr to it.
struct TaskPool::State {
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable became_idle;
    std::deque<std::function<void()>> queue;
    std::chrono::milliseconds idle_timeout;
    unsigned idle_threads = 0;
    unsigned busy = 0; // queued + running tasks
    bool stopping = false;
};

namespace {

void worker(std::shared_ptr<TaskPool::State> state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        if (state->queue.empty()) {
            if (state->stopping)
                return;
            ++state->idle_threads;
            bool woke = state->work_ready.wait_for(lock, state->idle_timeout,
                [&] { return !state->queue.empty() || state->stopping; });
            --state->idle_threads;
            if (!woke)
                return;
            continue;
        }
        auto task = std::move(state->queue.front());
        state->queue.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task reports its own failures; one that throws must not end the thread's peers.
        }
        task = nullptr;
        lock.lock();
        if (--state->busy == 0)
            state->became_idle.notify_all();
    }
}

} // namespace

TaskPool::TaskPool(std::chrono::milliseconds idle_timeout)
    : m_state(std::make_shared<State>())
{
    m_state->idle_timeout = idle_timeout;
}

TaskPool::~TaskPool()
{
    std::lock_guard lock(m_state->mutex);
    m_state->stopping = true;
    m_state->work_ready.notify_all();
}

void TaskPool::spawn(std::function<void()> task)
{
    std::unique_lock lock(m_state->mutex);
    m_state->queue.push_back(std::move(task));
    ++m_state->busy;
    // Only as many waiting tasks as idle threads may rely on being picked up.
    if (m_state->idle_threads >= m_state->queue.size()) {
        m_state->work_ready.notify_one();
        return;
    }
    try {
        std::thread(worker, m_state).detach();
    } catch (...) {
        m_state->queue.pop_back();
        --m_state->busy;
        throw;
    }
}

void TaskPool::wait_idle()
{
    std::unique_lock lock(m_state->mutex);
    m_state->became_idle.wait(lock, [&] { return m_state->busy == 0; });
}

} // namespace vendelo
