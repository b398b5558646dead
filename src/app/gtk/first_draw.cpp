/*
 * Swallows a web view's draw signal until one of three events ends the hold: the load finishes,
 * the web process ends or the timer fires. Each leads to release, which disconnects all handlers,
 * asks for a real draw and frees the shared Hold. The Hold belongs to the view as object data, so
 * a view destroyed earlier frees it and cancels the timer too.
 */
#include "app/gtk/first_draw.h"

#include "app/gtk/callback.h"

#include <initializer_list>

namespace vendelo::gtk {

namespace {

constexpr guint longest_hold_ms = 3000;

struct Hold {
    WebKitWebView* view;
    gulong draw = 0, load = 0, gone = 0;
    guint timeout = 0;
};

void release(Hold* hold)
{
    // A view already disposed has lost its handlers.
    for (gulong handler : { hold->draw, hold->load, hold->gone }) {
        if (g_signal_handler_is_connected(hold->view, handler))
            g_signal_handler_disconnect(hold->view, handler);
    }
    if (hold->timeout)
        g_source_remove(hold->timeout);
    // Cleared because the destroy function run below would otherwise remove the same source again.
    hold->timeout = 0;
    // The draws swallowed so far are lost, so a new one has to be requested.
    gtk_widget_queue_draw(GTK_WIDGET(hold->view));
    // Must stay last: this deletes the Hold.
    g_object_set_data(G_OBJECT(hold->view), "vendelo-draw-hold", nullptr);
}

} // namespace

void defer_first_draw(WebKitWebView* view)
{
    auto* hold = new Hold { view };
    // Freed with the view, or when released (set_data drops it).
    g_object_set_data_full(G_OBJECT(view), "vendelo-draw-hold", hold, [](gpointer data) {
        auto* h = static_cast<Hold*>(data);
        if (h->timeout)
            g_source_remove(h->timeout);
        delete h;
    });
    // Handled here, the draw never reaches the view's own handler.
    hold->draw = g_signal_connect(view, "draw", as_callback([](GtkWidget*, cairo_t*, gpointer) -> gboolean { return TRUE; }), nullptr);
    hold->load = g_signal_connect(view, "load-changed", as_callback([](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            release(static_cast<Hold*>(data));
    }),
        hold);
    hold->gone = g_signal_connect(view, "web-process-terminated", as_callback([](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        release(static_cast<Hold*>(data));
    }),
        hold);
    hold->timeout = g_timeout_add(
        longest_hold_ms, [](gpointer data) -> gboolean {
            auto* h = static_cast<Hold*>(data);
            // Returning G_SOURCE_REMOVE ends this source, so release must not remove it as well.
            h->timeout = 0;
            release(h);
            return G_SOURCE_REMOVE;
        },
        hold);
}

} // namespace vendelo::gtk
