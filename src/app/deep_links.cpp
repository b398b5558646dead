/*
 * Turns links, later launches and tray events into "deep-link" events, window `main` coming
 * forward, or an exit request. A later launch has its arguments reduced to at most one link, which
 * is wrapped in a JSON list and takes the same path as links that arrive directly.
 */
#include "app/deep_links.h"

#include "util/url.h"

namespace vendelo {

std::optional<std::string> link_from_arguments(const std::vector<std::string>& argv)
{
    if (argv.size() != 2)
        return std::nullopt;
    auto url = parse_url(argv[1]);
    if (!url || url->scheme != deep_link_scheme)
        return std::nullopt;
    return url->href;
}

void bring_main_forward(App& app)
{
    WindowHost* windows = app.windows();
    if (!windows || !windows->is_open("main"))
        return;
    (void)windows->show("main");
    (void)windows->focus("main");
}

void on_deep_link_urls(App& app, const Json& payload)
{
    if (!payload.is_array())
        return;
    std::vector<std::string> links;
    for (const auto& element : payload) {
        if (!element.is_string())
            return;
        auto url = parse_url(element.get_ref<const std::string&>());
        if (!url)
            return;
        links.push_back(url->href);
    }
    for (const auto& link : links)
        app.emit("deep-link", Json(link));
    bring_main_forward(app);
}

void on_second_instance(App& app, const std::vector<std::string>& argv)
{
    if (auto link = link_from_arguments(argv))
        on_deep_link_urls(app, Json::array({ *link }));
    // Needed for launches without a link; after a link it merely repeats what `on_deep_link_urls`
    // did.
    bring_main_forward(app);
}

void on_tray_icon_event(App& app, const TrayIconEvent& event)
{
    if (event.kind == TrayIconEvent::Kind::click && event.button == TrayButton::left && event.state == TrayButtonState::up)
        bring_main_forward(app);
}

void on_tray_menu_event(App& app, const std::string& id)
{
    if (id == tray_show_id)
        bring_main_forward(app);
    else if (id == tray_quit_id)
        app.request_exit(0);
}

} // namespace vendelo
