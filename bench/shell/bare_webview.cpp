// The yardstick for the shell benchmark: a bare GTK window with one web view that loads
// an empty page from a custom scheme; the page's first message to the native side is
// the point the start-up time is measured to (as with Vendelo's first command call).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

static void serve(WebKitURISchemeRequest* request, gpointer)
{
    static const char page[] = "<!doctype html><html><body><script>"
                               "window.webkit.messageHandlers.mark.postMessage('ready');"
                               "</script></body></html>";
    GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
}

static void on_mark(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer)
{
    static bool marked = false;
    if (marked)
        return;
    marked = true;
    if (const char* path = std::getenv("VENDELO_STARTUP_MARK")) {
        if (FILE* f = std::fopen(path, "w")) {
            auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
            std::fprintf(f, "%lld\n", static_cast<long long>(now));
            std::fclose(f);
        }
    }
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "mark");
    g_signal_connect(content, "script-message-received::mark", G_CALLBACK(on_mark), nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
    gtk_main();
    return 0;
}
