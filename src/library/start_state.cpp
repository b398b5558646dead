/*
 * Carries the outcome of the start's library check to later readers: set_aside_at_start runs the
 * check and records a result only when a file was moved aside, and the accessors copy that state
 * out under one mutex.
 */
#include "library/start_state.h"

#include "library/library_store.h"

#include <cstdio>

namespace vendelo::library {

void StartState::record_set_aside(std::filesystem::path copy, bool settings_read)
{
    std::lock_guard lock(m_mutex);
    m_set_aside = std::move(copy);
    m_settings_read = settings_read;
}

void StartState::settings_saved()
{
    std::lock_guard lock(m_mutex);
    m_settings_read = true;
}

std::optional<std::filesystem::path> StartState::set_aside() const
{
    std::lock_guard lock(m_mutex);
    return m_set_aside;
}

bool StartState::settings_read() const
{
    std::lock_guard lock(m_mutex);
    return m_settings_read;
}

StartState& start_state(App& app)
{
    return app.shared<StartState>();
}

void set_aside_at_start(App& app)
{
    auto set_aside = set_aside_unreadable(app);
    // A failed check and a clean file both leave settings_read at its initial true.
    if (!set_aside.ok())
        std::fprintf(stderr, "library: %s\n", set_aside.error().message().c_str());
    else if (set_aside.value())
        start_state(app).record_set_aside(set_aside.value()->copy, set_aside.value()->settings_read);
}

} // namespace vendelo::library
