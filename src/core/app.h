// The process-wide context every command and background task receives. It is passed,
// never reached through a global, so tests build their own.
//
// Threads: the fields below are set up before the first command runs and do not change
// afterwards (except through their own locks), so any thread may read them.
#pragma once

#include "core/pending_links.h"
#include "core/window_host.h"
#include "platform/services.h"
#include "util/json.h"
#include "util/result.h"
#include "util/task_pool.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace vendelo {

// Delivers events ("library-changed", "deep-link", ...) to every window. Thread-safe
// and never blocks; a failed delivery is dropped.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view name, const Json& payload) = 0;
};

// Where the app keeps its things: the known folders of its platform services.
using AppFolders = platform::KnownFolders;

class App {
public:
    explicit App(platform::Services services);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The registry store, shortcut backend, known folders, self-deletion, process runner,
    // opener and credential store every module uses; chosen before the App is built and
    // never replaced.
    const platform::Services& services() const { return m_services; }

    // <LocalAppData>/Quorvane/Vendelo/custom, or "unknown path". Creates nothing.
    Result<std::filesystem::path> custom_dir() const;
    const AppFolders& folders() const { return m_services.folders; }

    // The running executable, or nothing when it cannot be determined. Tests inject
    // a path so self-update and self-uninstall never touch a test binary.
    const std::optional<std::filesystem::path>& executable_path() const { return m_executable; }
    void set_executable_path(std::optional<std::filesystem::path> path) { m_executable = std::move(path); }

    // Events: to every window in the shell; to stderr in vendelo-cli; dropped by default.
    void emit(std::string_view name, const Json& payload = nullptr) const { m_events->emit(name, payload); }
    void set_event_sink(std::shared_ptr<EventSink> sink);

    // Windows: null without a window (vendelo-cli, unit tests).
    WindowHost* windows() const { return m_windows; }
    void set_window_host(WindowHost* host) { m_windows = host; }
    static Error no_window_error();

    // Ends the process with `code`: through the window host's event loop when there is
    // one, otherwise the exit handler (vendelo-cli flushes and exits).
    void request_exit(int code) const;
    void set_exit_handler(std::function<void(int)> handler) { m_exit_handler = std::move(handler); }

    PendingLinks& pending_links() { return m_pending_links; }

    // Held by every read-edit-write cycle of the library (data.velk), from before the
    // load to after the save. Never wait for the main thread while holding it.
    std::mutex& library_mutex() { return m_library_mutex; }

    // Async commands and background tasks.
    TaskPool& tasks() { return m_tasks; }
    // Long blocking work (installing, packing, hashing, icon extraction) awaited by tasks.
    TaskPool& blocking() { return m_blocking; }

    // Process-wide objects of other subsystems (download table, HTTP clients), built
    // on first use with `make` and kept for the App's life. Thread-safe.
    template<typename T, typename Make>
    T& shared(Make make)
    {
        std::lock_guard lock(m_shared_mutex);
        auto& slot = m_shared[std::type_index(typeid(T))];
        if (!slot)
            slot = std::shared_ptr<void>(make());
        return *static_cast<T*>(slot.get());
    }
    template<typename T>
    T& shared()
    {
        return shared<T>([] { return std::make_shared<T>(); });
    }

private:
    platform::Services m_services;
    std::optional<std::filesystem::path> m_executable;
    std::shared_ptr<EventSink> m_events;
    WindowHost* m_windows = nullptr;
    std::function<void(int)> m_exit_handler;
    PendingLinks m_pending_links;
    std::mutex m_library_mutex;
    std::mutex m_shared_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_shared;
    // Tasks wait on blocking work, so the task pool ends first.
    TaskPool m_blocking;
    TaskPool m_tasks;
};

} // namespace vendelo
