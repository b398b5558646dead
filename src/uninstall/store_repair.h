// Start-up work on what Vendelo registered: its own uninstall entry, and the repair of
// installed Store items (entries rewritten at once, missing Start-menu and uninstall
// shortcuts re-created on one detached thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "shortcuts/shortcuts.h"
#include "util/result.h"

namespace vendelo::platform {
class RegistryStore;
} // namespace vendelo::platform

namespace vendelo::uninstall {

// The setup hook for Vendelo's own entry, in the App's registry store.
Status register_own_entry(App&, const std::string& version, const std::filesystem::path& executable, uint64_t size);

// The repair uses the App's registry store and shortcut backend.
struct RepairEnvironment {
    // Runs the repair thread's body; by default a new detached thread (a failure to
    // start it throws, which stops the start).
    std::function<void(std::function<void()>)> start_thread;
};

// The records handed to the repair thread, in library order; the entries are rewritten
// while they are chosen, keeping the install folder, version and size they record.
std::vector<shortcuts::StoreShortcutRepair> repair_store_entries(App&, platform::RegistryStore&,
    const platform::ShellLinks&);

void repair_store_items(App&, const RepairEnvironment& = {});

} // namespace vendelo::uninstall
