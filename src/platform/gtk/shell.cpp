/*
 * Runs the app as a GTK application whose windows are WebKit views of embedded pages, and carries
 * calls between those pages and the native side. Start-up registers the window host, builds the
 * web context, creates `main` and then runs the shared setup, in that order. A page's message
 * passes token, origin and command checks before it reaches a shell operation or the command
 * table, and its answer goes back as a JSON envelope. The window map belongs to the main thread:
 * calls from other threads are moved there, waiting when they need a result and merely posted when
 * they do not.
 */
#include "platform/gtk/shell.h"

#include "app/deep_links.h"
#include "app/file_scope.h"
#include "app/grants.h"
#include "app/icon.h"
#include "platform/gtk/application.h"
#include "platform/gtk/asset_table.h"
#include "platform/gtk/bridge_script.h"
#include "platform/gtk/callback.h"
#include "platform/gtk/dialogs.h"
#include "platform/gtk/main_queue.h"
#include "platform/gtk/scheme_answers.h"
#include "platform/gtk/window_ops.h"
#include "platform/reveal.h"
#include "platform/scheme_registration.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sys/random.h>

namespace vendelo::gtk {

namespace {

constexpr const char* app_origin = "vendelo-app://localhost";
constexpr const char* app_prefix = "vendelo-app://localhost/";

// Sixteen random bytes written as 32 lowercase hex digits. The shell makes one token per run,
// gives it to the bridge script of its windows and compares it with the token in incoming
// messages.
std::string random_token()
{
    unsigned char bytes[16];
    // A failed or short read counts as no read at all: the whole array is filled again from
    // random_device, keeping the low 8 bits of each draw.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High half first, so 0x3f becomes "3f". The bytes are unsigned, which keeps both indexes
        // within 0 to 15.
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

// Success and failure travel in the same kind of answer, a JSON text the page has to inspect:
// {"ok":true,"value":...} or {"ok":false,"error":"..."}.
std::string reply_text(const Result<Json>& result)
{
    Json envelope = result.ok() ? Json { { "ok", true }, { "value", result.value() } }
                                : Json { { "ok", false }, { "error", result.error().message() } };
    // Results may carry bytes that are not valid UTF-8, for example from file names. The replace
    // handler turns them into U+FFFD; the default one would throw here and the page's call would
    // stay unanswered.
    return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Hands an address the opener takes to the system's handler for its scheme.
Status open_externally(const std::string& uri)
{
    // Navigation, new-window requests and the opener commands all pass addresses from pages to
    // this function, so the test here covers all three routes.
    if (!opener_takes(uri))
        return Error("address not allowed: " + uri);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return {};
    // The message is copied because g_clear_error frees it before the text is returned.
    std::string text = error ? error->message : "no handler";
    std::fprintf(stderr, "open_url failed for %s: %s\n", uri.c_str(), text.c_str());
    g_clear_error(&error);
    return Error(text);
}

// Event and window names the page may give: letters, digits and - / : _.
bool plain_name(const std::string& name)
{
    // Without this test the loop below would accept an empty name.
    if (name.empty())
        return false;
    for (char c : name) {
        // The ASCII test ignores the locale and refuses all bytes of a multi-byte character, so
        // "é" fails while "app:ready" passes.
        if (!g_ascii_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_')
            return false;
    }
    return true;
}

// A missing member, a member of another type and an empty text all come back as "". Callers
// therefore treat an empty result as "not given".
std::string text_arg(const Json& args, const char* key)
{
    const Json* value = json_member(args, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Escaped to ASCII so U+2028/U+2029 cannot end the script's string early.
std::string event_script(std::string_view name, const Json& payload)
{
    // The leading test makes the script do nothing on a page that has no window.vendelo. Name and
    // payload are both written as JSON, so quotes in them are escaped: name `a:b` with a null
    // payload gives `window.vendelo&&window.vendelo.__emit("a:b",null)`.
    return "window.vendelo&&window.vendelo.__emit(" + Json(std::string(name)).dump(-1, ' ', true, Json::error_handler_t::replace) + ","
        + payload.dump(-1, ' ', true, Json::error_handler_t::replace) + ")";
}

struct Window;

// One window of the page and what the shell knows about it.
struct Window {
    // Also the key of this window in Shell::m_windows; forget() looks the entry up by it, so it
    // must not change after creation.
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // Holds the reference made in create_window, which forget() releases. The window and view
    // pointers above are borrowed from GTK and hold no reference of their own.
    WebKitUserContentManager* content = nullptr;
    // GTK and WebKit hand their callbacks a single pointer, the Window, so this is how they get
    // back to the shell.
    class Shell* shell = nullptr;
    // The latest button press, kept because start_dragging arrives as a page message after the GTK
    // event is gone, while a move drag needs the button, root position and time of a press. The
    // defaults apply until the first press.
    guint last_button = 1;
    gint last_x_root = 0, last_y_root = 0;
    guint32 last_time = GDK_CURRENT_TIME;
};

// One object acts as window host, event sink and setup interface. It passes its own address to GTK
// and WebKit as callback data, so it has to outlive the application loop; run_shell never deletes
// it.
class Shell final : public WindowHost, public EventSink, public ShellSetup {
public:
    Shell(App& app, const CommandTable& table, const SetupHooks& hooks, ShellOptions options)
        : m_app(app)
        , m_table(table)
        , m_hooks(hooks)
        , m_options(std::move(options))
        , m_token(random_token())
        , m_scope(FileScope::for_app(app.folders()))
    {
        // A variable that is set but empty counts as unset, here and for the preset below.
        if (const char* site = std::getenv("VENDELO_SITE_URL"); site && *site)
            m_site_url = site;
        if (const char* preset = std::getenv("VENDELO_UI_PRESET"); preset && *preset)
            m_preset = preset;
    }

    int run();

    // WindowHost (any thread).
    bool is_open(std::string_view label) override;
    Status open_window(const WindowSpec& spec) override;
    Status show(std::string_view label) override;
    Status focus(std::string_view label) override;
    Result<WindowSize> inner_size_physical(std::string_view label) override;
    Status set_inner_size_physical(std::string_view label, WindowSize size) override;
    void request_exit(int code) override;

    // EventSink (any thread).
    void emit(std::string_view name, const Json& payload) override;
    // To the window labelled `label` only, or to every window.
    void deliver_event(std::optional<std::string> label, std::string_view name, const Json& payload);

    // ShellSetup (main thread, during setup).
    Status create_tray(App& app) override;
    void attach_main_window_close(App& app) override;
    void register_schemes() override;
    std::optional<std::string> startup_link() override { return link_from_arguments(m_options.argv); }
    void subscribe_deep_links(App&) override { m_links_subscribed = true; }

private:
    static void on_startup(GApplication*, gpointer self) { static_cast<Shell*>(self)->startup(); }
    static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self)
    {
        return static_cast<Shell*>(self)->command_line(line);
    }
    void startup();
    int command_line(GApplicationCommandLine* line);

    void build_web_context();
    Window* create_window(const std::string& label, const std::string& title, int width, int height, const std::string& address, bool main);
    // For the main thread only, as it reads m_windows without a lock. The pointer is good until
    // the window is destroyed, so it should not be kept across a return to the main loop. The key
    // is copied into a string because the map compares plain strings.
    Window* find(std::string_view label)
    {
        auto it = m_windows.find(std::string(label));
        return it == m_windows.end() ? nullptr : it->second.get();
    }
    // Runs `action` on the main thread with the window labelled `label` and waits for it;
    // fails when no such window is open.
    Status on_window(std::string_view label, const std::function<void(Window&)>& action);
    void forget(Window* window);

    // The bridge.
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data);
    void handle_message(Window& window, JSCValue* message, WebKitScriptMessageReply* reply);
    void shell_operation(Window& window, const std::string& op, const Json& args, CommandReply reply);
    Result<Json> emit_from_page(const std::string& op, const Json& args);
    Result<Json> create_window_from_page(const Json& args);
    Json labels() const;

    // Schemes.
    static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
    static void on_asset_scheme(WebKitURISchemeRequest* request, gpointer self);

    // Navigation lock.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);

    std::string tray_icon_path();

    App& m_app;
    const CommandTable& m_table;
    const SetupHooks& m_hooks;
    ShellOptions m_options;
    std::string m_token;
    std::optional<std::string> m_site_url;
    std::optional<std::string> m_preset;
    FileScope m_scope;
    GtkApplication* m_application = nullptr;
    WebKitWebContext* m_context = nullptr;
    // Owns the windows. Signal handlers keep raw Window pointers, and holding each Window by
    // unique_ptr means its address stays the same when it is moved into the map.
    std::map<std::string, std::unique_ptr<Window>> m_windows;
    AppIndicator* m_indicator = nullptr;
    // Set once the application hold is taken, so that it is taken a single time.
    bool m_held = false;
    // Decides what a second launch does: when set, its arguments are examined for links; when not,
    // it just brings `main` forward.
    bool m_links_subscribed = false;
    // Atomic because request_exit may store it from any thread while run() reads it on the main
    // thread.
    std::atomic<int> m_exit_code = 0;
};

// ---- start-up -------------------------------------------------------------------

int Shell::run()
{
    init_main_queue();
    // With this flag a later launch hands its command line to the process already running, where
    // it arrives in command_line() as a remote one. The application id is what links the two
    // processes.
    m_application = application_new("com.quorvane.vendelo", G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(m_application, "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(m_application, "command-line", G_CALLBACK(on_command_line), this);

    // The tray's menu entries are also application actions, so they can be triggered
    // over the session bus.
    static const GActionEntry actions[] = {
        { "show", [](GSimpleAction*, GVariant*, gpointer self) { on_tray_menu_event(static_cast<Shell*>(self)->m_app, tray_show_id); }, nullptr, nullptr, nullptr, {} },
        { "quit", [](GSimpleAction*, GVariant*, gpointer self) { on_tray_menu_event(static_cast<Shell*>(self)->m_app, tray_quit_id); }, nullptr, nullptr, nullptr, {} },
    };
    g_action_map_add_action_entries(G_ACTION_MAP(m_application), actions, G_N_ELEMENTS(actions), this);

    // GApplication wants a C argument vector. The pointers lead into the strings of
    // m_options.argv, which must stay unchanged during the run; the closing null is not counted,
    // so two arguments make a vector of three and an argc of 2.
    std::vector<char*> argv;
    for (auto& arg : m_options.argv)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int status = application_run(m_application, static_cast<int>(argv.size() - 1), argv.data());
    // A non-zero status from the run itself wins. Otherwise the code stored by request_exit is
    // returned, which is 0 if nobody asked for an exit.
    return status != 0 ? status : m_exit_code.load();
}

// The order is fixed by what each step uses: the views made by create_window need m_context, and
// setup needs both the registered host and an existing `main`, since attach_main_window_close does
// nothing when it cannot find that window.
void Shell::startup()
{
    m_app.set_window_host(this);
    build_web_context();
    create_window("main", "Vendelo", 1280, 800, "index.html", true);
    auto status = setup_app(m_app, m_hooks, *this);
    if (!status.ok())
        stop_start(status.error().message());
}

int Shell::command_line(GApplicationCommandLine* line)
{
    // The launch that started this process comes through here too. Its window already exists from
    // startup(), so there is nothing to forward and only the hold remains to be taken.
    if (!g_application_command_line_get_is_remote(line)) {
        if (!m_held) {
            // The hold keeps the application running when it has no window left. Without it GTK
            // would end the loop once the last window was removed.
            g_application_hold(G_APPLICATION(m_application));
            m_held = true;
        }
        return 0;
    }
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(line, &argc);
    // The strings are copied, so the C vector can be freed before they are used.
    std::vector<std::string> arguments(argv, argv + argc);
    g_strfreev(argv);
    if (auto* main = find("main")) {
        if (GVariant* data = g_application_command_line_get_platform_data(line)) {
            const gchar* startup_id = nullptr;
            // "&s" lends a pointer into `data` instead of copying, so the id has to be used before
            // the unref below. Passing on the second launch's id lets the window manager treat
            // raising `main` as the result of that launch and not as an unasked focus change.
            if (g_variant_lookup(data, "desktop-startup-id", "&s", &startup_id) && startup_id)
                gtk_window_set_startup_id(main->window, startup_id);
            g_variant_unref(data);
        }
    }
    if (m_links_subscribed)
        on_second_instance(m_app, arguments);
    else
        bring_main_forward(m_app);
    return 0;
}

// Creates the one web context that all windows share, so the stores, schemes and automation
// setting chosen here apply to each of them. It must run before the first create_window.
void Shell::build_web_context()
{
    // Falls back to the user's data directory when the app knows no local data folder. With a
    // local folder of /d, the stores end up in /d/com.quorvane.vendelo/webview/data and
    // /d/com.quorvane.vendelo/webview/cache.
    std::string base = m_app.folders().local_app_data ? (*m_app.folders().local_app_data / "com.quorvane.vendelo" / "webview").string()
                                                      : std::string(g_get_user_data_dir()) + "/com.quorvane.vendelo/webview";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", (base + "/data").c_str(), "base-cache-directory", (base + "/cache").c_str(), nullptr);
    m_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(m_context, "vendelo-app", on_app_scheme, this, nullptr);
    webkit_web_context_register_uri_scheme(m_context, "vendelo-asset", on_asset_scheme, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
    // The page's scheme is marked secure so WebKit handles its content like that of an https page.
    // Files come from the other scheme, hence another origin, and the CORS mark lets the page
    // request them subject to the headers of the answer.
    webkit_security_manager_register_uri_scheme_as_secure(security, "vendelo-app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vendelo-asset");
    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(m_context, TRUE);
        g_signal_connect(m_context, "automation-started", as_callback([](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
            WebKitApplicationInfo* info = webkit_application_info_new();
            webkit_application_info_set_name(info, "Vendelo");
            webkit_application_info_set_version(info, 0, 1, 11);
            webkit_automation_session_set_application_info(session, info);
            webkit_application_info_unref(info);
            // A session asking for a view gets the existing one of `main` and no new window. If
            // `main` is gone the answer is null. The view must have been built as controlled by
            // automation, which create_window does from the same option.
            g_signal_connect(session, "create-web-view", as_callback([](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                auto* main = static_cast<Shell*>(self)->find("main");
                return main ? main->view : nullptr;
            }), self);
        }), this);
    }
}

Window* Shell::create_window(const std::string& label, const std::string& title, int width, int height, const std::string& address, bool main)
{
    auto window = std::make_unique<Window>();
    window->label = label;
    window->shell = this;
    window->content = webkit_user_content_manager_new();
    // Made anew for each window because the script contains the window's own label. It runs at
    // document start, so the bridge is there before the page's own scripts.
    WebKitUserScript* script = webkit_user_script_new(bridge_script(m_token, label, m_site_url, m_preset).c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(window->content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(window->content, "vendelo", nullptr);
    // The part after "::" must equal the handler name registered above, or page messages would not
    // reach on_script_message.
    g_signal_connect(window->content, "script-message-with-reply-received::vendelo", G_CALLBACK(on_script_message), window.get());

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, std::getenv("VENDELO_DEVTOOLS") != nullptr);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, std::getenv("VENDELO_CONSOLE") != nullptr);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The context, content manager and automation flag can be given only at construction, which is
    // why the view is made with g_object_new and not configured afterwards.
    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "user-content-manager", window->content,
        "settings", settings, "is-controlled-by-automation", m_options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    // A fully transparent background lets the RGBA visual chosen below show through where the page
    // paints nothing.
    GdkRGBA clear = { 0, 0, 0, 0 };
    webkit_web_view_set_background_color(window->view, &clear);
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), window.get());
    g_signal_connect(window->view, "create", G_CALLBACK(on_create), window.get());

    GtkWidget* widget = main ? gtk_application_window_new(m_application) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!main)
        gtk_window_set_application(GTK_WINDOW(widget), m_application);
    window->window = GTK_WINDOW(widget);
    gtk_window_set_title(window->window, title.c_str());
    gtk_window_set_default_size(window->window, width, height);
    auto icon = default_icon_rgba();
    // g_bytes_new copies the pixels, so the local buffer may go away. The row length is icon_size
    // * 4 because a pixel takes four bytes, one each for red, green, blue and alpha, with no
    // padding between rows.
    GBytes* icon_bytes = g_bytes_new(icon.data(), icon.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(icon_bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon_size, icon_size, icon_size * 4);
    gtk_window_set_icon(window->window, pixbuf);
    if (main)
        gtk_window_set_default_icon(pixbuf);
    // The window took its own reference to the icon, and the pixbuf its own to the bytes, so both
    // local references can be dropped.
    g_object_unref(pixbuf);
    g_bytes_unref(icon_bytes);
    if (main) {
        GdkGeometry hints {};
        hints.min_width = 1024;
        hints.min_height = 700;
        gtk_window_set_geometry_hints(window->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
        gtk_window_set_position(window->window, GTK_WIN_POS_CENTER);
        gtk_window_set_decorated(window->window, FALSE);
        // Without a compositor an RGBA window shows black where the page paints nothing.
        GdkScreen* screen = gtk_widget_get_screen(widget);
        // The visual has to be chosen before gtk_widget_show_all realizes the window; a realized
        // window cannot change it.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen); visual && gdk_screen_is_composited(screen)) {
            gtk_widget_set_visual(widget, visual);
            gtk_widget_set_app_paintable(widget, TRUE);
        }
    }

    // The page is frameless: remember the last press for dragging, and let presses on
    // the outer edge resize the window.
    g_signal_connect(window->view, "button-press-event", as_callback([](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        // Stored ahead of the early returns, so that start_dragging finds the latest press
        // whatever its button or place.
        w->last_button = event->button;
        w->last_x_root = static_cast<gint>(event->x_root);
        w->last_y_root = static_cast<gint>(event->y_root);
        w->last_time = event->time;
        // Returning FALSE lets the press go on to the page. Decorated windows, as those other than
        // `main` are created, already have a frame to resize by, and a maximized window should not
        // be resized from its edge.
        if (event->button != 1 || gtk_window_get_decorated(w->window) || gtk_window_is_maximized(w->window))
            return FALSE;
        int width = gtk_widget_get_allocated_width(GTK_WIDGET(w->view)), height = gtk_widget_get_allocated_height(GTK_WIDGET(w->view));
        constexpr double edge = 5;
        // The comparisons are strict: in a view 1280 wide, x = 4 is on the left edge and x = 5 is
        // not, x = 1276 is on the right edge and x = 1275 is not.
        bool left = event->x < edge, right = event->x > width - edge, top = event->y < edge, bottom = event->y > height - edge;
        if (!left && !right && !top && !bottom)
            return FALSE;
        // Top and bottom are tried first and then split by left and right, so corners win over
        // plain edges: a press at x = 2, y = 3 resizes from the north-west.
        GdkWindowEdge which = top ? (left ? GDK_WINDOW_EDGE_NORTH_WEST : right ? GDK_WINDOW_EDGE_NORTH_EAST : GDK_WINDOW_EDGE_NORTH)
            : bottom              ? (left ? GDK_WINDOW_EDGE_SOUTH_WEST : right ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_SOUTH)
            : left                ? GDK_WINDOW_EDGE_WEST
                                  : GDK_WINDOW_EDGE_EAST;
        gtk_window_begin_resize_drag(w->window, which, 1, w->last_x_root, w->last_y_root, event->time);
        // The press started a resize, so it is kept from the page, which would otherwise also see
        // a click at its border.
        return TRUE;
    }), window.get());

    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(window->view));
    g_signal_connect(widget, "destroy", as_callback([](GtkWidget*, gpointer data) {
        auto* w = static_cast<Window*>(data);
        w->shell->forget(w);
    }), window.get());
    gtk_widget_show_all(widget);
    webkit_web_view_load_uri(window->view, (std::string(app_prefix) + address).c_str());
    gtk_window_present(window->window);

    // Taken before the move empties the unique_ptr. The Window itself stays where it is, so the
    // pointers given to the signal handlers above remain valid.
    Window* raw = window.get();
    m_windows[label] = std::move(window);
    return raw;
}

// Runs from the widget's "destroy" signal and frees the shell's record of the window. After the
// erase `window` dangles, so nothing may use it from there on.
void Shell::forget(Window* window)
{
    auto it = m_windows.find(window->label);
    // Comparing the pointer as well as the label prevents a late call for an old window from
    // erasing a newer one with the same label.
    if (it == m_windows.end() || it->second.get() != window)
        return;
    // The content manager may live longer than this record if something else still refers to it.
    // Its handlers carry the Window pointer, so they are disconnected before the record is freed.
    g_signal_handlers_disconnect_by_data(window->content, window);
    g_object_unref(window->content);
    m_windows.erase(it);
}

// ---- windows (any thread) ---------------------------------------------------------

bool Shell::is_open(std::string_view label)
{
    bool open = false;
    // Capturing a local by reference is valid only because the call returns after the lambda has
    // run. The other waiting calls below rely on the same thing.
    run_on_main_and_wait([&] { open = find(label) != nullptr; });
    return open;
}

Status Shell::open_window(const WindowSpec& spec)
{
    Status status;
    run_on_main_and_wait([&] {
        // The test and the creation run in one main-thread task, so two threads asking for the
        // same label cannot both find it free.
        if (find(spec.label)) {
            status = Error("a window labelled `" + spec.label + "` already exists");
            return;
        }
        create_window(spec.label, spec.title, spec.width, spec.height, spec.address, false);
    });
    return status;
}

// The common path of the window calls below: look up the label, run the action and report a
// missing window as an error. The reference given to `action` holds for that call alone and must
// not be stored.
Status Shell::on_window(std::string_view label, const std::function<void(Window&)>& action)
{
    Status status;
    run_on_main_and_wait([&] {
        Window* w = find(label);
        if (!w) {
            status = Error("window `" + std::string(label) + "` not found");
            return;
        }
        action(*w);
    });
    return status;
}

Status Shell::show(std::string_view label)
{
    return on_window(label, [](Window& w) {
        gtk_widget_show(GTK_WIDGET(w.window));
        // Showing a minimised window does not restore it, so it is deiconified as well.
        gtk_window_deiconify(w.window);
    });
}

Status Shell::focus(std::string_view label)
{
    return on_window(label, [](Window& w) {
        gtk_window_present_with_time(w.window, GDK_CURRENT_TIME);
        // Presenting raises the window; the view also needs the keyboard focus for keys to reach
        // the page.
        gtk_widget_grab_focus(GTK_WIDGET(w.view));
    });
}

Result<WindowSize> Shell::inner_size_physical(std::string_view label)
{
    WindowSize size {};
    // A missing window returns its error from here, so the zero size above does not reach the
    // caller as a result.
    TRY_STATUS(on_window(label, [&](Window& w) {
        int width = 0, height = 0;
        gtk_window_get_size(w.window, &width, &height);
        int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
        // GTK measures in logical pixels: a window of 1280 by 800 at scale 2 is reported as 2560
        // by 1600.
        size = WindowSize { width * scale, height * scale };
    }));
    return size;
}

Status Shell::set_inner_size_physical(std::string_view label, WindowSize size)
{
    return on_window(label, [&](Window& w) {
        int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w.window)));
        // The reverse of inner_size_physical, rounding down: at scale 2 a width of 2561 becomes
        // 1280. GTK accepts only positive sizes, so 0, negative values and sizes smaller than the
        // scale become 1.
        gtk_window_resize(w.window, std::max(1, size.width / scale), std::max(1, size.height / scale));
    });
}

void Shell::request_exit(int code)
{
    // Stored before the quit is posted, so that run() finds it when the loop ends. The function
    // does not wait, and the caller continues while the loop is still running.
    m_exit_code = code;
    post_to_main([this] { g_application_quit(G_APPLICATION(m_application)); });
}

// ---- events (any thread) ---------------------------------------------------------

void Shell::emit(std::string_view name, const Json& payload) { deliver_event(std::nullopt, name, payload); }

void Shell::deliver_event(std::optional<std::string> label, std::string_view name, const Json& payload)
{
    // The script is built on the calling thread, so `name` and `payload` need not outlive this
    // call. Windows are looked up later, when the task runs: one opened in between gets the event
    // too, and a label that matches none drops it silently.
    post_to_main([this, label = std::move(label), script = event_script(name, payload)] {
        for (auto& [window_label, window] : m_windows) {
            if (!label || *label == window_label)
                webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    });
}

// ---- the bridge ------------------------------------------------------------------

gboolean Shell::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    window->shell->handle_message(*window, message, reply);
    // TRUE tells WebKit that the message was taken; the reply may still follow later, from
    // handle_message.
    return TRUE;
}

// For the start-up benchmark: when VENDELO_STARTUP_MARK names a file, the time of the
// page's first call is written to it.
void mark_first_call()
{
    static bool marked = false;
    if (marked)
        return;
    // Set before the variable is read, so later calls stop at the test above. A plain flag is
    // enough because handle_message calls this on the main thread; it does so before its checks,
    // so a refused message counts as the first call too.
    marked = true;
    if (const char* path = std::getenv("VENDELO_STARTUP_MARK")) {
        if (FILE* f = std::fopen(path, "w")) {
            auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
            std::fprintf(f, "%lld\n", static_cast<long long>(now));
            std::fclose(f);
        }
    }
}

void Shell::handle_message(Window& window, JSCValue* message, WebKitScriptMessageReply* reply)
{
    mark_first_call();
    // The reply is answered exactly once, on the main thread, whichever thread finishes.
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    // WebKit's own references may end with the signal handler, while a command can answer much
    // later. The references to reply and context are therefore kept until `deliver` releases them.
    webkit_script_message_reply_ref(reply);
    // Shared by all copies of `respond`. The exchange lets the first answer through and drops
    // later ones, which would otherwise use references already released.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    CommandReply respond = [context, reply, answered](Result<Json> result) {
        if (answered->exchange(true))
            return;
        // The result is turned into text on the thread that finished, and the JavaScript objects
        // are touched only on the main thread. When already there, the answer goes out before
        // respond() returns, which the close operation depends on.
        auto deliver = [context, reply, text = reply_text(result)] {
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (on_main_thread())
            deliver();
        else
            post_to_main(std::move(deliver));
    };

    if (!jsc_value_is_string(message)) {
        respond(Error("request refused: malformed message"));
        return;
    }
    gchar* text = jsc_value_to_string(message);
    auto parsed = parse_json_keeping_duplicates(text ? text : "");
    g_free(text);
    // Text that does not parse leaves both pointers null, so it is refused below as having an
    // invalid token.
    const Json* token = parsed.ok() ? json_member(parsed.value(), "token") : nullptr;
    const Json* cmd = parsed.ok() ? json_member(parsed.value(), "cmd") : nullptr;
    if (!token || !token->is_string() || token->get_ref<const std::string&>() != m_token) {
        respond(Error("request refused: invalid token"));
        return;
    }
    // The message carries no frame; the top-level page must be ours.
    const gchar* uri = webkit_web_view_get_uri(window.view);
    if (!uri || std::string(uri).rfind(app_prefix, 0) != 0) {
        respond(Error("request refused: page of another origin"));
        return;
    }
    if (!cmd || !cmd->is_string()) {
        respond(Error("request refused: malformed message"));
        return;
    }
    std::string name = cmd->get<std::string>();
    const Json* args = json_member(parsed.value(), "args");
    // Missing arguments become an empty object so commands can look up members as usual. Arguments
    // of another type pass through unchanged, and the receiver has to cope with them.
    Json arguments = args ? *args : Json::object();
    // Shell operations are checked here against the grants of the calling window. Other names go
    // to the command table, which gets the window's label along with the call.
    if (is_shell_operation(name)) {
        if (!operation_granted(window.label, name)) {
            respond(Error(name + " not allowed for window " + window.label));
            return;
        }
        shell_operation(window, name, arguments, std::move(respond));
        return;
    }
    m_table.dispatch(m_app, window.label, name, std::move(arguments), std::move(respond));
}

// Carries out an operation that was already granted. Each path gives the reply away once: the
// early branches answer or hand it on and return, while the long chain below only sets `result`
// and answers at its end.
void Shell::shell_operation(Window& window, const std::string& op, const Json& args, CommandReply reply)
{
    GtkWindow* w = window.window;
    // An empty optional means the operation is not one of this helper's, and the search goes on.
    // An error is a result too and ends it.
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
        // The extra reference keeps the GTK object alive until the task runs, even if the window
        // is destroyed first. The task captures the widget and not `window`, whose record might be
        // gone by then.
        post_to_main([w = GTK_WINDOW(g_object_ref(w))] {
            gtk_window_close(w);
            g_object_unref(w);
        });
        return;
    }
    if (op == "plugin:dialog|open" || op == "plugin:dialog|save") {
        // The dialogs take over the reply, so it must not be used here after the move.
        show_file_dialog(w, op == "plugin:dialog|save", args, std::move(reply));
        return;
    }
    if (op == "plugin:dialog|message") {
        show_message_dialog(w, args, std::move(reply));
        return;
    }
    // Operations with nothing to report, such as show or set_focus, leave this null and so answer
    // with success.
    Result<Json> result = Json(nullptr);
    if (op == "plugin:window|start_dragging") {
        gtk_window_begin_move_drag(w, static_cast<gint>(window.last_button), window.last_x_root, window.last_y_root, window.last_time);
    } else if (op == "plugin:window|show") {
        gtk_widget_show(GTK_WIDGET(w));
    } else if (op == "plugin:window|set_focus") {
        gtk_window_present(w);
    } else if (op == "plugin:window|get_all_windows" || op == "plugin:webview|get_all_webviews") {
        result = labels();
    } else if (op == "plugin:app|name") {
        result = Json("Vendelo");
    } else if (op == "plugin:app|identifier") {
        result = Json("com.quorvane.vendelo");
    } else if (op == "plugin:app|version") {
        result = Json(app_version);
    } else if (op == "plugin:app|shell_version") {
        result = Json(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "."
            + std::to_string(webkit_get_micro_version()));
    } else if (op == "plugin:event|emit" || op == "plugin:event|emit_to") {
        result = emit_from_page(op, args);
    } else if (op == "plugin:webview|toggle_devtools") {
        if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(window.view))) {
            result = Error("the developer tools are off; start with VENDELO_DEVTOOLS set");
        } else {
            WebKitWebInspector* inspector = webkit_web_view_get_inspector(window.view);
            // The presence of the inspector's own web view is taken as the sign that it is open,
            // which makes the operation a toggle.
            if (webkit_web_inspector_get_web_view(inspector))
                webkit_web_inspector_close(inspector);
            else
                webkit_web_inspector_show(inspector);
        }
    } else if (op == "plugin:webview|create_webview_window") {
        result = create_window_from_page(args);
    } else if (op.rfind("plugin:fs|", 0) == 0) {
        // Granted, but the allowed paths are none.
        result = Error("path not allowed: " + text_arg(args, "path"));
    } else if (op == "plugin:opener|open_url" || op == "plugin:shell|open") {
        // The two commands name the address differently: "path" for plugin:shell|open and "url"
        // for plugin:opener|open_url. A missing address arrives as an empty text and is left to
        // the opener's test.
        auto opened = open_externally(text_arg(args, op == "plugin:shell|open" ? "path" : "url"));
        if (!opened.ok())
            result = opened.error();
    } else if (op == "plugin:opener|reveal_item_in_dir") {
        std::string path = text_arg(args, "path");
        // An absent path, one that is not text and an empty one all look the same here and are
        // refused before the platform call.
        auto shown = path.empty() ? Status(Error("reveal_item_in_dir needs the text path")) : platform::reveal_in_file_manager(path);
        if (!shown.ok())
            result = shown.error();
    } else {
        // Granted by the configuration, but this shell has no such facility.
        result = Error(op + " is not supported");
    }
    reply(std::move(result));
}

// Serves both the window and the webview listing, since a window has exactly one view. The map's
// order makes the list sorted by label, not by time of creation.
Json Shell::labels() const
{
    Json list = Json::array();
    for (const auto& [label, window] : m_windows)
        list.push_back(label);
    return list;
}

// {event, payload?} to every window; emit_to also {target: a label or {label}}.
Result<Json> Shell::emit_from_page(const std::string& op, const Json& args)
{
    std::string event = text_arg(args, "event");
    if (!plain_name(event))
        return Error("an event needs a name of letters, digits and - / : _");
    const Json* payload = json_member(args, "payload");
    // An event without a payload is delivered with null, so listeners still receive a value.
    Json value = payload ? *payload : Json(nullptr);
    if (op == "plugin:event|emit") {
        emit(event, value);
        return Json(nullptr);
    }
    const Json* target = json_member(args, "target");
    // Target "main" and target {"label":"main"} lead to the same label. An object without a label
    // gives null and is refused below.
    const Json* label = target && target->is_object() ? json_member(*target, "label") : target;
    if (!label || !label->is_string())
        return Error("emit_to needs a target window label");
    deliver_event(label->get<std::string>(), event, value);
    // Success means the event was queued. A label with no open window also gets this answer, and
    // the event then reaches nobody.
    return Json(nullptr);
}

// {label, url?, title?, width?, height?}: a window of the app's own pages.
Result<Json> Shell::create_window_from_page(const Json& args)
{
    // Page messages are handled on the main thread, so this can call find() and create_window()
    // directly without going through open_window(), and nothing can take the label between the
    // two.
    std::string label = text_arg(args, "label");
    if (!plain_name(label))
        return Error("a window needs a label of letters, digits and - / : _");
    if (find(label))
        return Error("a window labelled `" + label + "` already exists");
    std::string url = text_arg(args, "url");
    if (url.empty())
        url = "index.html";
    auto end_of_path = url.find_first_of("?#");
    if (url.substr(0, end_of_path).find(':') != std::string::npos || url.rfind("//", 0) == 0)
        return Error("a window shows only the app's own pages");
    // app_prefix already ends in a slash, so "/about.html" is reduced to "about.html" before the
    // two are joined.
    while (!url.empty() && url.front() == '/')
        url.erase(0, 1);
    // Reads a size in whole pixels, cutting fractions: 799.9 gives 799. A missing value, one that
    // is not a number and one below 1 give the fallback.
    auto number = [&](const char* key, int fallback) {
        const Json* value = json_member(args, key);
        return value && value->is_number() && value->get<double>() >= 1 ? static_cast<int>(value->get<double>()) : fallback;
    };
    std::string title = text_arg(args, "title");
    create_window(label, title.empty() ? "Vendelo" : title, number("width", 800), number("height", 600), url, false);
    return Json(nullptr);
}

// ---- schemes ---------------------------------------------------------------------

void Shell::on_app_scheme(WebKitURISchemeRequest* request, gpointer)
{
    // The path can be null, which would be invalid for a std::string. Null, empty and "/" all end
    // up as "/index.html"; the lookup keeps the leading slash, so the asset keys have to start
    // with one.
    std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
    if (path.empty() || path == "/")
        path = "/index.html";
    auto asset = find_asset(path);
    if (!asset) {
        answer_bytes(request, 404, std::string(), "text/plain");
        return;
    }
    answer_bytes(request, 200, std::move(*asset), content_type_for(path));
}

void Shell::on_asset_scheme(WebKitURISchemeRequest* request, gpointer self)
{
    // Names the app's origin as the reader, so pages loaded from app_prefix can use the file
    // although it comes from another scheme.
    answer_scoped_file(request, static_cast<Shell*>(self)->m_scope, app_origin);
}

// ---- navigation lock -------------------------------------------------------------

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    // FALSE leaves other decisions, such as those about responses, to WebKit's default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only a navigation within a window may load an app page or one of the two blank documents.
    // Everything else, including an app address requested for a new window, is offered to the
    // system opener and then ignored here, so the view stays on its page.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION
        && (uri.rfind(app_prefix, 0) == 0 || uri == "about:blank" || uri == "about:srcdoc")) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    (void)open_externally(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* Shell::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
    (void)open_externally(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    // Null tells WebKit that no view was made, so script cannot open a window this way; the
    // address has gone to the system opener instead. App windows come from
    // create_window_from_page.
    return nullptr;
}

// ---- setup steps of the window ---------------------------------------------------

// The default window icon as PNG bytes; empty when it cannot be encoded.
std::string icon_png()
{
    auto icon = default_icon_rgba();
    GBytes* bytes = g_bytes_new(icon.data(), icon.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon_size, icon_size, icon_size * 4);
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string png;
    // On failure `buffer` stays null, which g_free accepts, and the empty string reports the
    // problem. On success the bytes are copied out before the buffer is freed.
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr))
        png.assign(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
    return png;
}

// Writes the icon to a file because the indicator takes a name or a path, not pixels. The runtime
// directory is preferred, the cache directory is the fallback, and the folder is created for its
// owner alone.
std::string Shell::tray_icon_path()
{
    const char* runtime = g_get_user_runtime_dir();
    std::string dir = std::string(runtime && *runtime ? runtime : g_get_user_cache_dir()) + "/vendelo";
    g_mkdir_with_parents(dir.c_str(), 0700);
    std::string path = dir + "/vendelo-icon.png";
    std::string png = icon_png();
    bool saved = !png.empty() && g_file_set_contents(path.c_str(), png.data(), static_cast<gssize>(png.size()), nullptr);
    // If encoding or writing fails, the name of a themed icon is returned in place of a path, so
    // the tray entry can still be made.
    return saved ? path : std::string("applications-games");
}

Status Shell::create_tray(App& app)
{
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* show_item = gtk_menu_item_new_with_label(tray_show_text);
    GtkWidget* quit_item = gtk_menu_item_new_with_label(tray_quit_text);
    if (!menu || !show_item || !quit_item)
        return Error("cannot create the tray menu");
    // The handlers receive the App by address, so it must outlive the menu. They end in the same
    // function as the "show" and "quit" application actions of run().
    g_signal_connect(show_item, "activate", as_callback([](GtkMenuItem*, gpointer app) { on_tray_menu_event(*static_cast<App*>(app), tray_show_id); }), &app);
    g_signal_connect(quit_item, "activate", as_callback([](GtkMenuItem*, gpointer app) { on_tray_menu_event(*static_cast<App*>(app), tray_quit_id); }), &app);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), show_item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit_item);
    // Menu items start out hidden and would not appear in the indicator's menu without this.
    gtk_widget_show_all(menu);

    std::string icon = tray_icon_path();
    m_indicator = app_indicator_new("com.quorvane.vendelo", icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!m_indicator)
        return Error("cannot create the tray icon");
    app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_ACTIVE);
    app_indicator_set_title(m_indicator, tray_tooltip);
    app_indicator_set_menu(m_indicator, GTK_MENU(menu));
    // The indicator has no left-click event; its secondary activation (a middle click)
    // stands in for the left-button release that brings `main` forward.
    app_indicator_set_secondary_activate_target(m_indicator, show_item);
    return {};
}

// Has to run after `main` exists; otherwise it returns without connecting anything, and closing
// the window would destroy it.
void Shell::attach_main_window_close(App&)
{
    Window* main = find("main");
    if (!main)
        return;
    g_signal_connect(main->window, "delete-event", as_callback([](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
        gtk_widget_hide(widget);
        // TRUE stops GTK from destroying the window. It is merely hidden and stays in m_windows,
        // so show("main") can bring it back with its page still loaded.
        return TRUE;
    }), nullptr);
}

void Shell::register_schemes()
{
    const auto& executable = m_app.executable_path();
    // Without a known executable there is no program to register as the handler, so the step is
    // skipped. A failed registration is ignored as well, and start-up goes on.
    if (!executable)
        return;
    auto registration = platform::default_scheme_registration(*executable, icon_png());
    if (registration.ok())
        (void)platform::register_url_scheme(registration.value());
}

} // namespace

int run_shell(App& app, const CommandTable& table, const SetupHooks& hooks, ShellOptions options)
{
    // Lives until the process ends (detached tasks may still reach it).
    auto* shell = new Shell(app, table, hooks, std::move(options));
    // The empty deleter means the App's pointer does not own the shell and cannot delete it. The
    // sink is set before run(), so it is in place when start-up calls the setup steps.
    app.set_event_sink(std::shared_ptr<EventSink>(shell, [](EventSink*) {}));
    return shell->run();
}

} // namespace vendelo::gtk
