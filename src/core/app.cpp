/*
 * Routes what depends on how the process was set up: events reach the installed sink or vanish,
 * and an exit takes the window host, else the handler, else ends the process at once.
 */
#include "core/app.h"

#include <cstdio>
#include <cstdlib>

namespace vendelo {

namespace {

class DroppingSink final : public EventSink {
public:
    void emit(std::string_view, const Json&) override {}
};

} // namespace

App::App(platform::Services services)
    : m_services(std::move(services)), m_events(std::make_shared<DroppingSink>())
{
}

App::~App() = default;

Result<std::filesystem::path> App::custom_dir() const
{
    const auto& local = m_services.folders.local_app_data;
    // An empty folder would otherwise give the relative path "Quorvane/Vendelo/custom".
    if (!local || local->empty())
        return Error("unknown path");
    return *local / "Quorvane" / "Vendelo" / "custom";
}

void App::set_event_sink(std::shared_ptr<EventSink> sink)
{
    // Null restores the dropping sink, because emit calls through m_events without a check.
    m_events = sink ? std::move(sink) : std::make_shared<DroppingSink>();
}

Error App::no_window_error() { return Error("no window: this command needs the Vendelo window"); }

void App::request_exit(int code) const
{
    if (m_windows) {
        m_windows->request_exit(code);
        return;
    }
    if (m_exit_handler) {
        m_exit_handler(code);
        return;
    }
    // Detached tasks may still run; leave without running static destructors under them.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace vendelo
