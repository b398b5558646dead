/*
 * Answers a page's window operations by comparing the name against a chain of cases and returning
 * JSON. GTK and GDK work in logical pixels, so the helpers at the top multiply by an integer scale
 * factor on the way out, and the one operation that takes coordinates divides by it on the way in.
 * An empty optional means the operation is not handled here; that differs from JSON null, which is
 * a handled operation with no value to report, and from an Error.
 */
#include "app/gtk/window_ops.h"

#include <cstring>
#include <string>

namespace vendelo::gtk {

namespace {

Json point(int x, int y, int scale) { return Json { { "x", x * scale }, { "y", y * scale } }; }

Json extent(int width, int height, int scale) { return Json { { "width", width * scale }, { "height", height * scale } }; }

Json monitor_json(GdkMonitor* monitor)
{
    // Lookups that find no monitor can be passed straight in; they come out as JSON null.
    if (!monitor)
        return nullptr;
    GdkRectangle area {};
    gdk_monitor_get_geometry(monitor, &area);
    // The monitor's own scale is used, not the window's. A monitor at 1920,0 of 1920 x 1080 with
    // scale 2 is reported at 3840,0 with size 3840 x 2160.
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return Json { { "name", model ? Json(model) : Json(nullptr) }, { "position", point(area.x, area.y, scale) },
        { "size", extent(area.width, area.height, scale) }, { "scaleFactor", scale } };
}

bool has_state(GtkWindow* window, GdkWindowState state)
{
    // The GDK window exists only once the widget is realized; before that each state reads as
    // false.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk && (gdk_window_get_state(gdk) & state) != 0;
}

std::string theme(GtkWindow* window)
{
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    // Either the dark preference or a theme name such as "Adwaita-dark" is enough to report dark.
    bool dark = prefer_dark || (name && (g_str_has_suffix(name, "-dark") || g_str_has_suffix(name, ":dark")));
    // g_object_get returned a copy of the string, so it is freed here; g_free accepts null.
    g_free(name);
    return dark ? "dark" : "light";
}

Json monitors(GdkDisplay* display)
{
    Json list = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return list;
}

std::optional<int> integer(const Json& args, const char* key)
{
    const Json* value = json_member(args, key);
    if (!value || !value->is_number())
        return std::nullopt;
    // The fraction is dropped towards zero: 10.9 becomes 10 and -10.9 becomes -10.
    return static_cast<int>(value->get<double>());
}

} // namespace

std::optional<Result<Json>> window_operation(GtkWindow* window, std::string_view op, const Json& args)
{
    constexpr std::string_view prefix = "plugin:window|";
    // substr stops at the end of a shorter string, so a short operation name compares unequal
    // instead of throwing.
    if (op.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    std::string_view name = op.substr(prefix.size());
    GtkWidget* widget = GTK_WIDGET(window);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    GdkDisplay* display = gtk_widget_get_display(widget);
    int scale = gtk_widget_get_scale_factor(widget);

    if (name == "minimize") {
        gtk_window_iconify(window);
        return Json(nullptr);
    }
    if (name == "maximize" || name == "unmaximize" || name == "toggle_maximize") {
        // A toggle maximizes only when the window is not maximized now; "unmaximize" makes both
        // halves false and so takes the other branch.
        bool maximize = name == "maximize" || (name == "toggle_maximize" && !gtk_window_is_maximized(window));
        if (maximize)
            gtk_window_maximize(window);
        else
            gtk_window_unmaximize(window);
        return Json(nullptr);
    }
    if (name == "title") {
        const char* title = gtk_window_get_title(window);
        return Json(title ? title : "");
    }
    if (name == "theme")
        return Json(theme(window));
    if (name == "scale_factor")
        return Json(scale);
    if (name == "is_maximized")
        return Json(static_cast<bool>(gtk_window_is_maximized(window)));
    if (name == "is_minimized")
        return Json(has_state(window, GDK_WINDOW_STATE_ICONIFIED));
    if (name == "is_fullscreen")
        return Json(has_state(window, GDK_WINDOW_STATE_FULLSCREEN));
    if (name == "is_focused")
        return Json(static_cast<bool>(gtk_window_is_active(window)));
    if (name == "is_visible")
        return Json(static_cast<bool>(gtk_widget_get_visible(widget)));
    if (name == "is_decorated")
        return Json(static_cast<bool>(gtk_window_get_decorated(window)));
    if (name == "is_resizable" || name == "is_maximizable")
        return Json(static_cast<bool>(gtk_window_get_resizable(window)));
    if (name == "is_minimizable")
        return Json(true);
    if (name == "is_closable")
        return Json(static_cast<bool>(gtk_window_get_deletable(window)));
    if (name == "inner_size") {
        int width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        return extent(width, height, scale);
    }
    if (name == "inner_position") {
        // An unrealized window has no GDK window and reports 0,0 instead of failing.
        int x = 0, y = 0;
        if (gdk)
            gdk_window_get_origin(gdk, &x, &y);
        return point(x, y, scale);
    }
    if (name == "outer_size" || name == "outer_position") {
        // Frame extents include the window manager's decorations, where it draws them, which is
        // what sets the outer values apart from the inner ones.
        GdkRectangle frame {};
        if (gdk)
            gdk_window_get_frame_extents(gdk, &frame);
        return name == "outer_size" ? extent(frame.width, frame.height, scale) : point(frame.x, frame.y, scale);
    }
    if (name == "current_monitor")
        return gdk ? monitor_json(gdk_display_get_monitor_at_window(display, gdk)) : Json(nullptr);
    if (name == "primary_monitor") {
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        // A display need not name a primary monitor, so the first one stands in; with no monitors
        // at all the answer is JSON null.
        return monitor_json(primary ? primary : gdk_display_get_monitor(display, 0));
    }
    if (name == "available_monitors")
        return monitors(display);
    if (name == "monitor_from_point") {
        auto x = integer(args, "x"), y = integer(args, "y");
        if (!x || !y)
            return Result<Json>(Error("monitor_from_point needs the numbers x and y"));
        // The page sends physical pixels and GDK wants logical ones. Integer division drops the
        // remainder: x = 1921 at window scale 2 looks up 960.
        return monitor_json(gdk_display_get_monitor_at_point(display, *x / scale, *y / scale));
    }
    if (name == "cursor_position") {
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        int x = 0, y = 0;
        if (pointer)
            gdk_device_get_position(pointer, nullptr, &x, &y);
        return point(x, y, scale);
    }
    return std::nullopt;
}

std::optional<Result<Json>> webview_geometry(WebKitWebView* view, std::string_view op)
{
    GtkWidget* widget = GTK_WIDGET(view);
    int scale = gtk_widget_get_scale_factor(widget);
    GtkAllocation area {};
    // The allocation is in logical pixels, so both answers below are scaled like those for
    // windows.
    gtk_widget_get_allocation(widget, &area);
    if (op == "plugin:webview|webview_position")
        return point(area.x, area.y, scale);
    if (op == "plugin:webview|webview_size")
        return extent(area.width, area.height, scale);
    return std::nullopt;
}

} // namespace vendelo::gtk
