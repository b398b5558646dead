// What this start found of data.velk: where a file that did not read cleanly was set
// aside, and whether the settings in use are the ones the user saved. While they are
// not, nothing installs on its own (self-update, Store auto-update).
// Threads: setup records before the first command runs; any thread reads; a settings
// save marks. Guarded by its own mutex. No errors.
#pragma once

#include "core/app.h"

#include <filesystem>
#include <mutex>
#include <optional>

namespace vendelo::library {

class StartState {
public:
    // data.velk was moved aside to `copy` at this start; `settings_read` says whether
    // its settings block read cleanly.
    void record_set_aside(std::filesystem::path copy, bool settings_read);
    // The user saved settings: from now on they are the user's.
    void settings_saved();
    std::optional<std::filesystem::path> set_aside() const;
    bool settings_read() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_set_aside;
    bool m_settings_read = true;
};

// The App's one StartState.
StartState& start_state(App&);

// Setup's step: a data.velk that did not read cleanly is set aside (set_aside_unreadable)
// and recorded here; a failure is logged in one line and leaves the state as it was.
void set_aside_at_start(App&);

} // namespace vendelo::library
