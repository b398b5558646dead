// Work handed to the GTK main thread, run in the order it was posted, from any thread.
#pragma once

#include <functional>

namespace vendelo::gtk {

// Call once on the main thread before any post().
void init_main_queue();
bool on_main_thread();
void post_to_main(std::function<void()> work);
// Runs `work` on the main thread and waits; inline when already there. Never call it
// while holding a lock the main thread may want (the library lock above all).
void run_on_main_and_wait(const std::function<void()>& work);

} // namespace vendelo::gtk
