#include "app/gtk/tray.h"

#include "app/deep_links.h"
#include "app/gtk/callback.h"
#include "app/gtk/window_icon.h"

#include <libayatana-appindicator/app-indicator.h>

#include <string>

namespace vendelo::gtk {

namespace {

// The indicator takes an icon by file or theme name: the default icon written to the
// runtime folder, or a theme icon when it cannot be written.
std::string tray_icon_path()
{
    const char* runtime = g_get_user_runtime_dir();
    std::string dir = std::string(runtime && *runtime ? runtime : g_get_user_cache_dir()) + "/vendelo";
    g_mkdir_with_parents(dir.c_str(), 0700);
    std::string path = dir + "/vendelo-icon.png";
    std::string png = default_icon_png();
    bool saved = !png.empty() && g_file_set_contents(path.c_str(), png.data(), static_cast<gssize>(png.size()), nullptr);
    return saved ? path : std::string("applications-games");
}

} // namespace

void add_tray_actions(GtkApplication* application, App& app)
{
    static const GActionEntry actions[] = {
        { "show", [](GSimpleAction*, GVariant*, gpointer app) { on_tray_menu_event(*static_cast<App*>(app), tray_show_id); }, nullptr, nullptr, nullptr, {} },
        { "quit", [](GSimpleAction*, GVariant*, gpointer app) { on_tray_menu_event(*static_cast<App*>(app), tray_quit_id); }, nullptr, nullptr, nullptr, {} },
    };
    g_action_map_add_action_entries(G_ACTION_MAP(application), actions, G_N_ELEMENTS(actions), &app);
}

Status create_tray(App& app)
{
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* show_item = gtk_menu_item_new_with_label(tray_show_text);
    GtkWidget* quit_item = gtk_menu_item_new_with_label(tray_quit_text);
    if (!menu || !show_item || !quit_item)
        return Error("cannot create the tray menu");
    g_signal_connect(show_item, "activate", as_callback([](GtkMenuItem*, gpointer app) { on_tray_menu_event(*static_cast<App*>(app), tray_show_id); }), &app);
    g_signal_connect(quit_item, "activate", as_callback([](GtkMenuItem*, gpointer app) { on_tray_menu_event(*static_cast<App*>(app), tray_quit_id); }), &app);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), show_item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit_item);
    gtk_widget_show_all(menu);

    std::string icon = tray_icon_path();
    AppIndicator* indicator = app_indicator_new("com.quorvane.vendelo", icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator)
        return Error("cannot create the tray icon");
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    app_indicator_set_title(indicator, tray_tooltip);
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    // The indicator has no left-click event; its secondary activation (a middle click)
    // stands in for the left-button release that brings `main` forward.
    app_indicator_set_secondary_activate_target(indicator, show_item);
    return {};
}

} // namespace vendelo::gtk
