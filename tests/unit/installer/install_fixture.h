// An App in a private world, with a recorder for its events.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app.h"
#include "platform/services.h"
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

// The machine's services, pointed into the private world: its known folders and registry
// folder, the Desktop Entry backend (which follows the XDG variables TestEnv sets), the
// /bin/sh self-deletion, the real process runner and opener.
inline platform::Services services_in(const TestEnv& env)
{
    platform::Services services;
    services.folders = { env.home / ".local/share", env.home / ".config", env.home };
    services.registry = std::make_shared<platform::RegistryStore>(env.registry_dir);
    services.links = platform::make_xdg_links();
    services.self_delete = platform::start_shell_self_delete;
    services.processes = platform::make_process_runner();
    services.opener = platform::make_desktop_opener();
    return services;
}

struct AppFixture {
    // Replaces some of services_in's choices before the App is built.
    using Adjust = std::function<void(platform::Services&, const TestEnv&)>;

    explicit AppFixture(const Adjust& adjust = {})
        : app(adjusted(env, adjust)), sink(std::make_shared<RecordingSink>())
    {
        app.set_event_sink(sink);
        launcher = env.root / "opt" / "vendelo";
        app.set_executable_path(launcher);
    }

    std::filesystem::path custom_dir() const { return env.home / ".local/share/Quorvane/Vendelo/custom"; }

    static platform::Services adjusted(const TestEnv& env, const Adjust& adjust)
    {
        platform::Services services = services_in(env);
        if (adjust)
            adjust(services, env);
        return services;
    }

    TestEnv env;
    App app;
    std::shared_ptr<RecordingSink> sink;
    std::filesystem::path launcher;
};

} // namespace vendelo::test_support
