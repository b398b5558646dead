// Deep links, second launches, the tray and window `main`'s close: the behaviour, kept
// apart from GTK so it can be tested on synthetic events. All of it runs on the main
// thread in the shell.
#pragma once

#include "core/app.h"
#include "util/json.h"

#include <optional>
#include <string>
#include <vector>

namespace vendelo {

inline constexpr const char* deep_link_scheme = "vendelo";

// The link a process was started with: exactly one argument after the program path,
// a URL of the "vendelo" scheme; its WHATWG serialisation.
std::optional<std::string> link_from_arguments(const std::vector<std::string>& argv);

// Shows window `main`, then focuses it; failures and a missing window are ignored.
void bring_main_forward(App& app);

// New links (a JSON list of URL texts): one "deep-link" event each, then `main` comes
// forward once. A payload that is not a list of URLs is ignored entirely.
void on_deep_link_urls(App& app, const Json& payload);

// A later launch handed its arguments over: a qualifying link becomes a new-link
// notification; then `main` comes forward. Other arguments are ignored.
void on_second_instance(App& app, const std::vector<std::string>& argv);

// Tray icon events as the tray reports them.
enum class TrayButton { left,
    middle,
    right };
enum class TrayButtonState { down,
    up };
struct TrayIconEvent {
    enum class Kind { click,
        double_click,
        enter,
        move,
        leave } kind = Kind::click;
    TrayButton button = TrayButton::left;
    TrayButtonState state = TrayButtonState::up;
};

// A left-button release brings `main` forward; every other icon event is ignored.
void on_tray_icon_event(App& app, const TrayIconEvent& event);
// "show" brings `main` forward, "quit" exits with code 0, anything else is ignored.
void on_tray_menu_event(App& app, const std::string& id);

inline constexpr const char* tray_show_id = "show";
inline constexpr const char* tray_show_text = "Show Vendelo";
inline constexpr const char* tray_quit_id = "quit";
inline constexpr const char* tray_quit_text = "Quit";
inline constexpr const char* tray_tooltip = "Vendelo";

} // namespace vendelo
