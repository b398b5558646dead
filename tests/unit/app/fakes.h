// Recording stand-ins for the window host and the event sink.
#pragma once

#include "core/app.h"

#include <mutex>
#include <string>
#include <vector>

namespace vendelo::testing {

// Logs window actions as "verb label" strings in call order, so a test can compare a whole
// sequence at once. Size queries and changes are not logged.
class RecordingWindows final : public WindowHost {
public:
    std::vector<std::string> calls;
    // Set to false to act as if the main window were closed; any other label is reported closed
    // regardless.
    bool main_open = true;
    // Stays -1 until request_exit is called, which tells no exit apart from exit code 0.
    int exit_code = -1;

    bool is_open(std::string_view label) override { return label == "main" && main_open; }
    Status open_window(const WindowSpec& spec) override
    {
        calls.push_back("open " + spec.label);
        return {};
    }
    Status show(std::string_view label) override
    {
        calls.push_back("show " + std::string(label));
        return Error("show refused"); // failures must be ignored
    }
    Status focus(std::string_view label) override
    {
        calls.push_back("focus " + std::string(label));
        return {};
    }
    Result<WindowSize> inner_size_physical(std::string_view) override { return WindowSize { 1, 1 }; }
    Status set_inner_size_physical(std::string_view, WindowSize) override { return {}; }
    void request_exit(int code) override
    {
        calls.push_back("exit " + std::to_string(code));
        exit_code = code;
    }
};

class RecordingEvents final : public EventSink {
public:
    void emit(std::string_view name, const Json& payload) override
    {
        std::lock_guard lock(mutex);
        events.push_back(std::string(name) + " " + payload.dump());
    }
    // Held only while emit appends. Tests read the list directly, so they should do so once no
    // emit can still be running.
    std::mutex mutex;
    std::vector<std::string> events;
};

} // namespace vendelo::testing
