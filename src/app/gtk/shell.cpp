#include "app/gtk/shell.h"

#include "app/deep_links.h"
#include "app/file_scope.h"
#include "util/version.h"
#include "app/gtk/application.h"
#include "app/gtk/asset_table.h"
#include "app/gtk/bridge.h"
#include "app/gtk/callback.h"
#include "app/gtk/main_queue.h"
#include "app/gtk/schemes.h"
#include "app/gtk/tray.h"
#include "app/gtk/window_icon.h"
#include "app/gtk/windows.h"
#include "platform/scheme_registration.h"

#include <malloc.h>
#include <memory>

namespace vendelo::gtk {

namespace {

constexpr const char* app_id = "com.quorvane.vendelo";

// The engine's defaults fit a browser (a limit of the machine's memory, up to 3 GiB); one
// local page idles at a few tens of MiB. Above a third of the limit the process frees its
// caches, above half it does so urgently; it is never killed.
constexpr guint page_memory_limit_mib = 256;
constexpr guint network_memory_limit_mib = 128;
constexpr gdouble memory_poll_seconds = 10;
// Start-up frees most of what it allocates (the library's first read, the page's files
// unpacked and served), but the allocator keeps the freed pages, and the page's packed files
// stay mapped once read. Both handed back once the start has settled, the idle window is
// about 0.4 and 0.5 MiB smaller (the shell benchmark's runs).
constexpr guint trim_after_start_seconds = 3;

WebKitMemoryPressureSettings* memory_pressure_settings(guint limit_mib)
{
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, limit_mib);
    webkit_memory_pressure_settings_set_poll_interval(settings, memory_poll_seconds);
    return settings;
}

class Shell final : public ShellSetup {
public:
    Shell(App& app, const CommandTable& table, const SetupHooks& hooks, ShellOptions options)
        : m_app(app), m_table(table), m_hooks(hooks), m_options(std::move(options)), m_scope(FileScope::for_app(app.folders()))
    {
    }

    int run();

    // ShellSetup (main thread, during setup).
    Status create_tray(App& app) override { return gtk::create_tray(app); }
    void attach_main_window_close(App& app) override;
    void register_schemes() override;
    std::optional<std::string> startup_link() override { return link_from_arguments(m_options.argv); }
    void subscribe_deep_links(App&) override { m_links_subscribed = true; }

private:
    void startup();
    void setup_once();
    int command_line(GApplicationCommandLine* line);
    WebKitWebContext* new_web_context();

    App& m_app;
    const CommandTable& m_table;
    const SetupHooks& m_hooks;
    ShellOptions m_options;
    FileScope m_scope;
    GtkApplication* m_application = nullptr;
    // Made at start-up, never destroyed: detached tasks may reach them until the process ends.
    std::unique_ptr<Windows> m_windows;
    std::unique_ptr<Bridge> m_bridge;
    bool m_held = false;
    bool m_setup_started = false;
    bool m_links_subscribed = false;
};

int Shell::run()
{
    init_main_queue();
    m_application = application_new(app_id, G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(m_application, "startup", as_callback([](GApplication*, gpointer self) { static_cast<Shell*>(self)->startup(); }), this);
    g_signal_connect(m_application, "command-line", as_callback([](GApplication*, GApplicationCommandLine* line, gpointer self) {
        return static_cast<Shell*>(self)->command_line(line);
    }),
        this);
    add_tray_actions(m_application, m_app);

    std::vector<char*> argv;
    for (auto& arg : m_options.argv)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int status = application_run(m_application, static_cast<int>(argv.size() - 1), argv.data());
    return status != 0 ? status : (m_windows ? m_windows->exit_code() : 0);
}

// The primary instance only: its windows, then the setup steps.
void Shell::startup()
{
    m_windows = std::make_unique<Windows>(m_application, new_web_context(), m_options.automation, [this](Window& w) { m_bridge->attach(w); });
    m_bridge = std::make_unique<Bridge>(m_app, m_table, *m_windows);
    m_app.set_window_host(m_windows.get());
    m_app.set_event_sink(std::shared_ptr<EventSink>(m_windows.get(), [](EventSink*) {}));
    m_windows->create(WindowSpec { "main", "Vendelo", 1280, 800, "index.html" }, true);
    // Setup runs once the loop has started and has nothing more urgent: the engine finishes
    // launching the page's web process from the loop at a higher priority, so the page loads
    // while setup runs instead of after it. A page message or a second launch that comes
    // first runs setup before it is handled.
    m_bridge->set_before_message([this] { setup_once(); });
    g_idle_add([](gpointer self) -> gboolean {
        static_cast<Shell*>(self)->setup_once();
        return G_SOURCE_REMOVE;
    },
        this);
}

void Shell::setup_once()
{
    if (m_setup_started)
        return;
    m_setup_started = true;
    auto status = setup_app(m_app, m_hooks, *this);
    if (!status.ok())
        stop_start(status.error().message());
    g_timeout_add_seconds(
        trim_after_start_seconds, [](gpointer) -> gboolean {
            malloc_trim(0);
            release_asset_pages();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

// The primary instance's own start holds the application; a later launch hands over its
// arguments (a deep link) or brings `main` forward.
int Shell::command_line(GApplicationCommandLine* line)
{
    if (!g_application_command_line_get_is_remote(line)) {
        if (!m_held) {
            g_application_hold(G_APPLICATION(m_application));
            m_held = true;
        }
        return 0;
    }
    setup_once();
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(line, &argc);
    std::vector<std::string> arguments(argv, argv + argc);
    g_strfreev(argv);
    if (auto* main = m_windows->find("main")) {
        if (GVariant* data = g_application_command_line_get_platform_data(line)) {
            const gchar* startup_id = nullptr;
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

// One context for every window, so local storage is shared and kept between runs.
WebKitWebContext* Shell::new_web_context()
{
    std::string base = m_app.folders().local_app_data ? (*m_app.folders().local_app_data / app_id / "webview").string()
                                                      : std::string(g_get_user_data_dir()) + "/" + app_id + "/webview";
    // Before the data manager: its network process takes the settings made by then.
    WebKitMemoryPressureSettings* network_memory = memory_pressure_settings(network_memory_limit_mib);
    webkit_website_data_manager_set_memory_pressure_settings(network_memory);
    webkit_memory_pressure_settings_free(network_memory);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", (base + "/data").c_str(), "base-cache-directory", (base + "/cache").c_str(), nullptr);
    WebKitMemoryPressureSettings* page_memory = memory_pressure_settings(page_memory_limit_mib);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", page_memory, nullptr));
    webkit_memory_pressure_settings_free(page_memory);
    g_object_unref(data);
    // One local page that never navigates: nothing worth keeping in the engine's caches.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_page_schemes(context, m_scope);
    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", as_callback([](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
            WebKitApplicationInfo* info = webkit_application_info_new();
            webkit_application_info_set_name(info, "Vendelo");
            webkit_application_info_set_version(info, app_version_major, app_version_minor, app_version_patch);
            webkit_automation_session_set_application_info(session, info);
            webkit_application_info_unref(info);
            g_signal_connect(session, "create-web-view", as_callback([](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                auto* main = static_cast<Shell*>(self)->m_windows->find("main");
                return main ? main->view : nullptr;
            }),
                self);
        }),
            this);
    }
    return context;
}

void Shell::attach_main_window_close(App&)
{
    Window* main = m_windows->find("main");
    if (!main)
        return;
    g_signal_connect(main->window, "delete-event", as_callback([](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
        gtk_widget_hide(widget);
        return TRUE;
    }),
        nullptr);
}

void Shell::register_schemes()
{
    const auto& executable = m_app.executable_path();
    if (!executable)
        return;
    auto registration = platform::default_scheme_registration(*executable, default_icon_png());
    if (registration.ok())
        (void)platform::register_url_scheme(registration.value());
}

} // namespace

int run_shell(App& app, const CommandTable& table, const SetupHooks& hooks, ShellOptions options)
{
    // Lives until the process ends (detached tasks may still reach it).
    auto* shell = new Shell(app, table, hooks, std::move(options));
    return shell->run();
}

} // namespace vendelo::gtk
