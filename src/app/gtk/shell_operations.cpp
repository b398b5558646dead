/*
 * Dispatches an operation named by the page to the code that performs it and passes the outcome to
 * `reply`. run_shell_operation first offers the name to window_operation and webview_geometry,
 * then handles closing and dialogs, which return early because their reply has its own timing. The
 * remaining names fill in `result`, sent by the single reply at the end. A new branch must
 * therefore either set `result` or reply itself and return, not both.
 */
#include "app/gtk/shell_operations.h"

#include "app/shell_protocol.h"
#include "util/version.h"
#include "app/gtk/dialogs.h"
#include "app/gtk/main_queue.h"
#include "app/gtk/navigation.h"
#include "app/gtk/window_ops.h"
#include "platform/reveal.h"

namespace vendelo::gtk {

namespace {

// The second argument to read_page_event tells it whether the operation is emit_to rather than
// emit. An event that cannot be read returns its error and nothing is delivered.
Result<Json> emit_from_page(Windows& windows, const std::string& op, const Json& args)
{
    auto event = read_page_event(args, op == "plugin:event|emit_to");
    if (!event.ok())
        return event.error();
    windows.deliver_event(std::move(event->target), event->name, event->payload);
    return Json(nullptr);
}

Result<Json> create_window_from_page(Windows& windows, const Json& args)
{
    // The callback reports whether a label already belongs to a window, so the request can be
    // checked against the open windows before create is called.
    auto spec = read_window_request(args, [&](const std::string& label) { return windows.find(label) != nullptr; });
    if (!spec.ok())
        return spec.error();
    windows.create(spec.value(), false);
    return Json(nullptr);
}

Result<Json> toggle_devtools(WebKitWebView* view)
{
    if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)))
        return Error("the developer tools are off; start with --automation and VENDELO_DEVTOOLS set");
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    // The inspector has a web view only while it is loaded, so this tells open from closed and
    // makes the operation a toggle.
    if (webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
    else
        webkit_web_inspector_show(inspector);
    return Json(nullptr);
}

Result<Json> as_reply(const Status& status)
{
    if (!status.ok())
        return status.error();
    return Json(nullptr);
}

} // namespace

void run_shell_operation(Windows& windows, Window& window, const std::string& op, const Json& args, CommandReply reply)
{
    GtkWindow* w = window.window;
    // An empty result means the name is not one of that function's operations, and the search goes
    // on; a result, even an error, ends it.
    if (auto result = window_operation(w, op, args)) {
        reply(std::move(*result));
        return;
    }
    if (auto result = webview_geometry(window.view, op)) {
        reply(std::move(*result));
        return;
    }
    if (op == "plugin:window|close") {
        // A close request: `main` hides (its handler), other windows close. Answer first;
        // the window may be gone afterwards.
        reply(Json(nullptr));
        // The extra reference keeps the GtkWindow object valid until the queued closure runs, even
        // if the window is destroyed in between; the closure gives it back after closing.
        post_to_main([w = GTK_WINDOW(g_object_ref(w))] {
            gtk_window_close(w);
            g_object_unref(w);
        });
        return;
    }
    if (op == "plugin:dialog|open" || op == "plugin:dialog|save") {
        // The reply is moved into the dialog code, which now owns the answer, so falling through
        // to the reply at the end would use a moved-from object.
        show_file_dialog(w, op == "plugin:dialog|save", args, windows.automation(), std::move(reply));
        return;
    }
    if (op == "plugin:dialog|message") {
        show_message_dialog(w, args, std::move(reply));
        return;
    }
    // JSON null is the answer for operations that succeed with nothing to report, such as show and
    // set_focus.
    Result<Json> result = Json(nullptr);
    if (op == "plugin:window|start_dragging") {
        // The window manager needs the button, root position and time of the press that began the
        // drag; they come from the values kept in `window`, not from the page's arguments.
        gtk_window_begin_move_drag(w, static_cast<gint>(window.last_button), window.last_x_root, window.last_y_root, window.last_time);
    } else if (op == "plugin:window|show") {
        gtk_widget_show(GTK_WIDGET(w));
    } else if (op == "plugin:window|set_focus") {
        gtk_window_present(w);
    } else if (op == "plugin:window|get_all_windows" || op == "plugin:webview|get_all_webviews") {
        result = windows.labels();
    } else if (op == "plugin:app|name") {
        result = Json("Vendelo");
    } else if (op == "plugin:app|identifier") {
        result = Json("com.quorvane.vendelo");
    } else if (op == "plugin:app|version") {
        result = Json(app_version);
    } else if (op == "plugin:app|shell_version") {
        // Asks the WebKit library loaded at run time, so the text can differ from the version
        // built against.
        result = Json(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "."
            + std::to_string(webkit_get_micro_version()));
    } else if (op == "plugin:event|emit" || op == "plugin:event|emit_to") {
        result = emit_from_page(windows, op, args);
    } else if (op == "plugin:webview|toggle_devtools") {
        result = toggle_devtools(window.view);
    } else if (op == "plugin:webview|create_webview_window") {
        result = create_window_from_page(windows, args);
    } else if (op.starts_with("plugin:fs|")) {
        // Granted, but the allowed paths are none.
        result = Error("path not allowed: " + text_arg(args, "path"));
    } else if (op == "plugin:opener|open_url" || op == "plugin:shell|open") {
        // The two operations name their argument differently: shell|open sends the address as
        // "path", open_url as "url". open_externally applies the same address check to both.
        result = as_reply(open_externally(text_arg(args, op == "plugin:shell|open" ? "path" : "url")));
    } else if (op == "plugin:opener|reveal_item_in_dir") {
        std::string path = text_arg(args, "path");
        result = as_reply(path.empty() ? Status(Error("reveal_item_in_dir needs the text path")) : platform::reveal_in_file_manager(path));
    } else {
        // Granted by the configuration, but this shell has no such facility.
        result = Error(op + " is not supported");
    }
    reply(std::move(result));
}

} // namespace vendelo::gtk
