/*
 * Builds windows around WebKit views and owns each one in a map by label until GTK destroys its
 * widget. Creation runs from content manager to view to GTK window to map entry, and the destroy
 * signal leads back to the map to drop that entry. Requests from other threads hop to the main
 * thread before they touch the map: event delivery is posted and forgotten, while the others wait
 * and bring their result back through captured references. The single-instance calls are the
 * exception and talk to the session bus on the caller's thread.
 */
#include "app/gtk/windows.h"

#include "app/shell_protocol.h"
#include "app/gtk/callback.h"
#include "app/gtk/first_draw.h"
#include "app/gtk/main_queue.h"
#include "app/gtk/navigation.h"
#include "app/gtk/window_icon.h"

#include <algorithm>
#include <cstdlib>

namespace vendelo::gtk {

namespace {

// One page of the app's own origin: no back-forward cache (it never navigates away), no
// site quirks; the inspector and the console copy only for a test driver that asks. A view
// given a related view shares its web process (one origin, one page program), instead of
// starting another one of some 35 MiB.
WebKitWebView* new_view(WebKitWebContext* context, WebKitUserContentManager* content, bool automation, WebKitWebView* related)
{
    WebKitSettings* settings = webkit_settings_new();
    // The automation flag and the environment variable are both required; either one alone leaves
    // the feature off.
    webkit_settings_set_enable_developer_extras(settings, automation && std::getenv("VENDELO_DEVTOOLS") != nullptr);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation && std::getenv("VENDELO_CONSOLE") != nullptr);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_enable_site_specific_quirks(settings, FALSE);
    // These properties can be set only while the view is being constructed, hence g_object_new. A
    // related view brings its own web context, so just one of the two is passed.
    auto* view = related
        ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content, "settings", settings,
            "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr))
        : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings", settings,
            "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    // The view holds its own reference to the settings.
    g_object_unref(settings);
    GdkRGBA clear = { 0, 0, 0, 0 };
    webkit_web_view_set_background_color(view, &clear);
    return view;
}

// The main window: no frame, a minimum size, centred, see-through where the page paints
// nothing.
void frame_main(GtkWindow* window)
{
    // GDK_HINT_MIN_SIZE tells GTK to read only the two minimum fields, in logical pixels; the
    // zeros in the rest are ignored.
    GdkGeometry hints {};
    hints.min_width = 1024;
    hints.min_height = 700;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(window, FALSE);
    // Without a compositor an RGBA window shows black where the page paints nothing.
    GtkWidget* widget = GTK_WIDGET(window);
    GdkScreen* screen = gtk_widget_get_screen(widget);
    // The visual has to be set before the window is realized, so this must run before the window
    // is first shown.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen); visual && gdk_screen_is_composited(screen)) {
        gtk_widget_set_visual(widget, visual);
        gtk_widget_set_app_paintable(widget, TRUE);
    }
}

// The page is frameless: remember the last press for dragging, and let presses on the
// outer edge resize the window.
gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* w = static_cast<Window*>(data);
    // The press is recorded before any early return, so it is kept for each button and also when
    // the page goes on to handle it.
    w->last_button = event->button;
    w->last_x_root = static_cast<gint>(event->x_root);
    w->last_y_root = static_cast<gint>(event->y_root);
    w->last_time = event->time;
    // Returning FALSE passes the press on to the page. Only the primary button on an undecorated,
    // unmaximized window can start a resize.
    if (event->button != 1 || gtk_window_get_decorated(w->window) || gtk_window_is_maximized(w->window))
        return FALSE;
    int width = gtk_widget_get_allocated_width(GTK_WIDGET(w->view)), height = gtk_widget_get_allocated_height(GTK_WIDGET(w->view));
    constexpr double edge = 5;
    // Coordinates are logical and relative to the view. With a width of 1024, x = 3 is on the left
    // edge and x = 1020 on the right, since 1020 > 1019; x = 5 is on neither.
    bool left = event->x<edge, right = event->x> width - edge, top = event->y<edge, bottom = event->y> height - edge;
    if (!left && !right && !top && !bottom)
        return FALSE;
    // Top and bottom are tested first, with left and right inside them, so corners win over sides:
    // x = 2, y = 3 gives NORTH_WEST.
    GdkWindowEdge which = top ? (left ? GDK_WINDOW_EDGE_NORTH_WEST : right ? GDK_WINDOW_EDGE_NORTH_EAST
                                                                           : GDK_WINDOW_EDGE_NORTH)
        : bottom              ? (left ? GDK_WINDOW_EDGE_SOUTH_WEST : right ? GDK_WINDOW_EDGE_SOUTH_EAST
                                                                           : GDK_WINDOW_EDGE_SOUTH)
        : left                ? GDK_WINDOW_EDGE_WEST
                              : GDK_WINDOW_EDGE_EAST;
    gtk_window_begin_resize_drag(w->window, which, 1, w->last_x_root, w->last_y_root, event->time);
    // TRUE stops the press here, so grabbing the edge does not also click what the page shows
    // there.
    return TRUE;
}

} // namespace

// No reference is taken on the application or the context, so both must outlive this object.
Windows::Windows(GtkApplication* application, WebKitWebContext* context, bool automation, std::function<void(Window&)> attach)
    : m_application(application), m_context(context), m_automation(automation), m_attach(std::move(attach))
{
}

// The label must not be in use: the map assignment near the end would replace the existing entry.
// open_window checks this before calling.
Window* Windows::create(const WindowSpec& spec, bool main)
{
    auto window = std::make_unique<Window>();
    window->label = spec.label;
    window->owner = this;
    // This reference belongs to the Window and is released in forget.
    window->content = webkit_user_content_manager_new();
    // The view and the GTK window are still null here, so the callback can rely only on the label,
    // the owner and the content manager.
    m_attach(*window);
    // Later windows share the main view's web process. When no main window is open the lookup
    // gives null and the view is built from the context instead.
    Window* main_window = main ? nullptr : find("main");
    window->view = new_view(m_context, window->content, m_automation, main_window ? main_window->view : nullptr);
    lock_navigation(window->view);
    defer_first_draw(window->view);

    GtkWidget* widget = main ? gtk_application_window_new(m_application) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // gtk_application_window_new already ties the main window to the application; a plain toplevel
    // has to be added by hand so that it too keeps the application running.
    if (!main)
        gtk_window_set_application(GTK_WINDOW(widget), m_application);
    window->window = GTK_WINDOW(widget);
    gtk_window_set_title(window->window, spec.title.c_str());
    gtk_window_set_default_size(window->window, spec.width, spec.height);
    GdkPixbuf* icon = default_icon_pixbuf();
    gtk_window_set_icon(window->window, icon);
    if (main)
        gtk_window_set_default_icon(icon);
    // The setters keep references of their own, so the one default_icon_pixbuf returned is
    // dropped.
    g_object_unref(icon);
    if (main)
        frame_main(window->window);

    // Both signals carry the raw Window pointer. It stays valid when ownership moves into the map,
    // because moving a unique_ptr does not move the object it points to.
    g_signal_connect(window->view, "button-press-event", G_CALLBACK(on_press), window.get());
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(window->view));
    g_signal_connect(widget, "destroy", as_callback([](GtkWidget*, gpointer data) {
        auto* w = static_cast<Window*>(data);
        w->owner->forget(w);
    }),
        window.get());
    gtk_widget_show_all(widget);
    // The address is relative to the app's origin; the prefix makes it a full URI.
    webkit_web_view_load_uri(window->view, (std::string(app_prefix) + spec.address).c_str());
    gtk_window_present(window->window);

    Window* raw = window.get();
    m_windows[spec.label] = std::move(window);
    return raw;
}

Window* Windows::find(std::string_view label)
{
    // The map's std::less<> comparator allows a lookup by string_view without building a string.
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

Json Windows::labels() const
{
    Json list = Json::array();
    for (const auto& [label, window] : m_windows)
        list.push_back(label);
    return list;
}

void Windows::forget(Window* window)
{
    auto it = m_windows.find(window->label);
    // The entry must be this very window, not merely one with the same label; otherwise the map is
    // left alone.
    if (it == m_windows.end() || it->second.get() != window)
        return;
    // Handlers that carry this Window as their data must go before it is freed, because others may
    // still hold the content manager.
    g_signal_handlers_disconnect_by_data(window->content, window);
    g_object_unref(window->content);
    // This destroys the Window, so the pointer passed in is dead from here on.
    m_windows.erase(it);
}

void Windows::emit(std::string_view name, const Json& payload) { deliver_event(std::nullopt, name, payload); }

void Windows::deliver_event(std::optional<std::string> label, std::string_view name, const Json& payload)
{
    // The script is built on the calling thread, so the payload need not outlive the call. Windows
    // are matched when the posted work runs: one closed in the meantime is skipped, and one opened
    // in the meantime can still receive the event.
    post_to_main([this, label = std::move(label), script = event_script(name, payload)] {
        for (auto& [window_label, window] : m_windows) {
            if (!label || *label == window_label)
                webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    });
}

bool Windows::is_open(std::string_view label)
{
    bool open = false;
    // Capturing locals by reference works because the call returns only after the lambda has run.
    run_on_main_and_wait([&] { open = find(label) != nullptr; });
    return open;
}

Status Windows::open_window(const WindowSpec& spec)
{
    Status status;
    run_on_main_and_wait([&] {
        // The check and the creation share one main-thread call, so two threads asking for the
        // same label cannot both pass the check.
        if (find(spec.label)) {
            status = Error("a window labelled `" + spec.label + "` already exists");
            return;
        }
        create(spec, false);
    });
    return status;
}

Status Windows::on_window(std::string_view label, const std::function<void(Window&)>& action)
{
    Status status;
    run_on_main_and_wait([&] {
        Window* w = find(label);
        if (!w) {
            status = Error("window `" + std::string(label) + "` not found");
            return;
        }
        // The reference is good only during the action; once the main thread moves on, the window
        // may be destroyed.
        action(*w);
    });
    return status;
}

Status Windows::show(std::string_view label)
{
    return on_window(label, [](Window& w) {
        // Showing handles a hidden window and deiconifying a minimized one, so both are requested.
        gtk_widget_show(GTK_WIDGET(w.window));
        gtk_window_deiconify(w.window);
    });
}

Status Windows::focus(std::string_view label)
{
    return on_window(label, [](Window& w) {
        gtk_window_present_with_time(w.window, GDK_CURRENT_TIME);
        // Raising the window does not choose a widget, so keyboard focus is given to the view
        // explicitly.
        gtk_widget_grab_focus(GTK_WIDGET(w.view));
    });
}

Result<WindowSize> Windows::inner_size_physical(std::string_view label)
{
    WindowSize size {};
    // An unknown label returns its error from here, so the zeroed size is never handed out as a
    // result.
    TRY_STATUS(on_window(label, [&](Window& w) {
        int width = 0, height = 0;
        gtk_window_get_size(w.window, &width, &height);
        int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
        size = WindowSize { width * scale, height * scale };
    }));
    return size;
}

Status Windows::set_inner_size_physical(std::string_view label, WindowSize size)
{
    return on_window(label, [&](Window& w) {
        // The lower bounds keep the divisor and both dimensions positive, as gtk_window_resize
        // requires. Division drops the remainder: a width of 1025 at scale 2 asks for 512, which
        // reads back as 1024.
        int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w.window)));
        gtk_window_resize(w.window, std::max(1, size.width / scale), std::max(1, size.height / scale));
    });
}

namespace {
// The instance name is the application id on the session bus; the bus calls are
// thread-safe, so the command's own thread makes them and waits for the answer.
void call_bus(GApplication* application, bool request)
{
    GDBusConnection* bus = g_application_get_dbus_connection(application);
    const gchar* name = g_application_get_application_id(application);
    // Without a session bus connection or an application id there is no name to manage, and the
    // call does nothing.
    if (!bus || !name)
        return;
    // RequestName takes a name and flags, ReleaseName the name alone. The new variant is floating
    // and the bus call consumes it, so only the reply needs releasing.
    GVariant* arguments = request ? g_variant_new("(su)", name, 4u /* DO_NOT_QUEUE */) : g_variant_new("(s)", name);
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        request ? "RequestName" : "ReleaseName", arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
}
} // namespace

void Windows::release_single_instance() { call_bus(G_APPLICATION(m_application), false); }

void Windows::reclaim_single_instance() { call_bus(G_APPLICATION(m_application), true); }

void Windows::request_exit(int code)
{
    // The code is stored before the quit is posted, so it is already in place when the loop ends.
    m_exit_code = code;
    post_to_main([this] { g_application_quit(G_APPLICATION(m_application)); });
}

} // namespace vendelo::gtk
