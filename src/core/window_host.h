// What commands may ask of the application's windows. The GTK shell implements it;
// vendelo-cli has none (App::windows() is null there), and a command that needs a
// window answers App::no_window_error().
//
// Every method may be called from any thread. Off the main thread it waits for the
// main thread, so never call it while holding App::library_mutex.
#pragma once

#include "util/result.h"

#include <string>
#include <string_view>

namespace vendelo {

struct WindowSpec {
    std::string label; // unique; opening a label that is open fails
    std::string title;
    int width = 800; // inner size, logical pixels
    int height = 600;
    std::string address; // relative to the app origin, e.g. "index.html?view=installer&vdpkg=..."
};

struct WindowSize {
    int width = 0;
    int height = 0;
};

class WindowHost {
public:
    virtual ~WindowHost() = default;

    virtual bool is_open(std::string_view label) = 0;
    // Creates the window (shown and focused) and loads its address.
    virtual Status open_window(const WindowSpec& spec) = 0;
    virtual Status show(std::string_view label) = 0;
    virtual Status focus(std::string_view label) = 0;
    virtual Result<WindowSize> inner_size_physical(std::string_view label) = 0;
    virtual Status set_inner_size_physical(std::string_view label, WindowSize size) = 0;
    // Ends the event loop; the process exits with `code` after its clean-up.
    virtual void request_exit(int code) = 0;
    // Gives up the single-instance name, so a program started now becomes the instance
    // (the self-update's successor), and takes it back when that start failed.
    virtual void release_single_instance() {}
    virtual void reclaim_single_instance() {}
};

} // namespace vendelo
