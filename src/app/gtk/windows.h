// The page's windows, kept by label: each a GTK window around one web view of the app's
// origin, held there by the navigation lock. `main` is frameless, with move and resize
// handling of its own. Creating and finding windows is for the main thread; the
// WindowHost and EventSink methods may be called from any thread: they run on the main
// thread, and all but emit wait for it.
#pragma once

#include "core/app.h"
#include "core/window_host.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vendelo::gtk {

class Bridge;
class Windows;

struct Window {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr; // holds the bridge's script and handler
    Bridge* bridge = nullptr;                    // set when the bridge attaches
    Windows* owner = nullptr;
    // The last press in the view: a frameless window's dragging starts from it.
    guint last_button = 1;
    gint last_x_root = 0, last_y_root = 0;
    guint32 last_time = GDK_CURRENT_TIME;
};

class Windows final : public WindowHost, public EventSink {
public:
    // `attach` readies a new window's content manager (the bridge) before its view is made.
    Windows(GtkApplication* application, WebKitWebContext* context, bool automation, std::function<void(Window&)> attach);

    // Main thread. The window is shown, focused and loading its address.
    Window* create(const WindowSpec& spec, bool main);
    Window* find(std::string_view label);
    Json labels() const;
    bool automation() const { return m_automation; }

    // Any thread. To the window labelled `label` only, or to every window; never waits.
    void deliver_event(std::optional<std::string> label, std::string_view name, const Json& payload);
    void emit(std::string_view name, const Json& payload) override;

    bool is_open(std::string_view label) override;
    Status open_window(const WindowSpec& spec) override;
    Status show(std::string_view label) override;
    Status focus(std::string_view label) override;
    Result<WindowSize> inner_size_physical(std::string_view label) override;
    Status set_inner_size_physical(std::string_view label, WindowSize size) override;
    // Quits the application's loop; the shell then exits with exit_code().
    void request_exit(int code) override;
    void release_single_instance() override;
    void reclaim_single_instance() override;
    int exit_code() const { return m_exit_code.load(); }

private:
    // Runs `action` on the main thread with the window labelled `label` and waits for it;
    // fails when no such window is open.
    Status on_window(std::string_view label, const std::function<void(Window&)>& action);
    void forget(Window* window);

    GtkApplication* m_application;
    WebKitWebContext* m_context;
    bool m_automation;
    std::function<void(Window&)> m_attach;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> m_windows;
    std::atomic<int> m_exit_code = 0;
};

} // namespace vendelo::gtk
