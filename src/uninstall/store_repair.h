// Start-up work on what Vendelo registered: its own uninstall entry, and the repair of
// installed Store items (entries rewritten at once, missing Start-menu and uninstall
// shortcuts re-created on one detached thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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

// The uninstall shortcut of an item named `name` in `folder` (either backend's file),
// when it is there.
std::optional<std::filesystem::path> uninstall_shortcut_in(const std::filesystem::path& folder, const std::string& name);

// The folder an installation used, for an item whose entry does not say: the nearest
// folder, from the install path up, holding the item's uninstall shortcut (the install
// put it there, however deep its program lies); else the install path when it is a
// folder, or its parent.
std::filesystem::path folder_of_install(const std::filesystem::path& install_path, const std::string& name);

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

// A Store uninstall killed between its library save and removing the entry leaves an
// entry whose item is gone. Removes Vendelo's own entries (the key its registration of an
// id takes, whose link names that id) whose item data.velk no longer stores and whose
// install is gone: its folder, or for a folder the install did not create, the record of
// what it wrote (the uninstall removes that before it saves the library). Nothing when
// data.velk did not read cleanly. One log line per entry; answers how many went.
std::size_t drop_orphaned_entries(App&, platform::RegistryStore&);

// Drops orphaned entries, then repairs the rest.
void repair_store_items(App&, const RepairEnvironment& = {});

} // namespace vendelo::uninstall
