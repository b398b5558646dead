#include "util/task_pool.h"

#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace vendelo {

// Guarded by `mutex`: the queue, the counters and the thread handles. Threads hold a
// shared_ptr to it.
struct TaskPool::State {
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable became_idle;
    std::deque<std::function<void()>> queue;
    std::chrono::milliseconds idle_timeout;
    unsigned idle_threads = 0;
    unsigned busy = 0; // queued + running tasks
    bool stopping = false;
    std::list<std::thread> threads;   // running, joined by the destructor
    std::vector<std::thread> retired; // ended while idle, joined by the next spawn or the destructor
};

namespace {

void worker(std::shared_ptr<TaskPool::State> state, std::list<std::thread>::iterator self)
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
            if (!woke) {
                state->retired.push_back(std::move(*self));
                state->threads.erase(self);
                return;
            }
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

void join_all(std::vector<std::thread>& threads)
{
    for (auto& thread : threads)
        thread.join();
}

} // namespace

TaskPool::TaskPool(std::chrono::milliseconds idle_timeout)
    : m_state(std::make_shared<State>())
{
    m_state->idle_timeout = idle_timeout;
}

TaskPool::~TaskPool()
{
    std::unique_lock lock(m_state->mutex);
    m_state->stopping = true;
    m_state->work_ready.notify_all();
    // Joined rather than left to end on their own: a thread still exiting when the
    // process does would race the libraries' exit handlers over its thread-local state.
    // Until none is left, as a task that is still running may start another thread.
    for (;;) {
        std::vector<std::thread> threads = std::move(m_state->retired);
        m_state->retired.clear();
        for (auto& thread : m_state->threads)
            threads.push_back(std::move(thread));
        m_state->threads.clear();
        if (threads.empty())
            return;
        lock.unlock();
        join_all(threads);
        lock.lock();
    }
}

void TaskPool::spawn(std::function<void()> task)
{
    std::vector<std::thread> retired;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(std::move(task));
        ++m_state->busy;
        // Only as many waiting tasks as idle threads may rely on being picked up.
        if (m_state->idle_threads >= m_state->queue.size()) {
            m_state->work_ready.notify_one();
        } else {
            // The new thread waits for this lock before it reads its own handle.
            auto self = m_state->threads.emplace(m_state->threads.end());
            try {
                *self = std::thread(worker, m_state, self);
            } catch (...) {
                m_state->threads.erase(self);
                m_state->queue.pop_back();
                --m_state->busy;
                throw;
            }
        }
        retired.swap(m_state->retired);
    }
    join_all(retired);
}

void TaskPool::wait_idle()
{
    std::unique_lock lock(m_state->mutex);
    m_state->became_idle.wait(lock, [&] { return m_state->busy == 0; });
}

} // namespace vendelo
