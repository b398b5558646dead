/*
 * Carries closures from other threads to the GTK main loop. post_to_main appends to a locked queue
 * and starts an idle source if none is pending; its callback, drain, runs the entries in order
 * until the queue is empty. init_main_queue has to run first, because on_main_thread compares
 * against the id it stores.
 */
#include "app/gtk/main_queue.h"

#include <glib.h>

#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace vendelo::gtk {

namespace {

// Guarded by `mutex`: the queue and whether an idle source is pending.
std::mutex mutex;
std::deque<std::function<void()>> queue;
bool scheduled = false;
std::thread::id main_thread;

gboolean drain(gpointer)
{
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex);
            if (queue.empty()) {
                scheduled = false;
                return G_SOURCE_REMOVE;
            }
            work = std::move(queue.front());
            queue.pop_front();
        }
        // Runs with the mutex released, so the work may itself post; the loop then picks up that
        // entry too.
        work();
    }
}

} // namespace

void init_main_queue() { main_thread = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread; }

void post_to_main(std::function<void()> work)
{
    std::lock_guard lock(mutex);
    queue.push_back(std::move(work));
    // The flag stays true until drain finds the queue empty, so three quick posts share one
    // source.
    if (!scheduled) {
        scheduled = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
    }
}

void run_on_main_and_wait(const std::function<void()>& work)
{
    // Waiting here on the main thread would block the very loop that has to run drain.
    if (on_main_thread()) {
        work();
        return;
    }
    std::promise<void> done;
    post_to_main([&] {
        try {
            work();
        } catch (...) {
        }
        done.set_value();
    });
    done.get_future().wait();
}

} // namespace vendelo::gtk
