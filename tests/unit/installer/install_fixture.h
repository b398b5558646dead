// An App in a private world, with a recorder for its events.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app.h"
#include "test_env.h"

namespace vendelo::test_support {

class RecordingSink final : public EventSink {
public:
    void emit(std::string_view name, const Json& payload) override
    {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(std::string(name), payload);
    }
    std::vector<std::pair<std::string, Json>> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Payload texts of one event name, in order.
    std::vector<std::string> texts(std::string_view name) const
    {
        std::vector<std::string> out;
        for (const auto& [n, p] : events()) {
            if (n == name)
                out.push_back(p.dump());
        }
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Json>> m_events;
};

struct AppFixture {
    AppFixture()
        : app(AppFolders { env.home / ".local/share", env.home / ".config" })
        , sink(std::make_shared<RecordingSink>())
    {
        app.set_event_sink(sink);
        launcher = env.root / "opt" / "vendelo";
        app.set_executable_path(launcher);
    }

    std::filesystem::path custom_dir() const { return env.home / ".local/share/Quorvane/Vendelo/custom"; }

    TestEnv env;
    App app;
    std::shared_ptr<RecordingSink> sink;
    std::filesystem::path launcher;
};

} // namespace vendelo::test_support
