// At start: every install that a crash interrupted (its journal left behind, its lock
// free) is undone when it was still staging (the staging folder goes, the old tree
// stays, folders it made and left empty go too), finished when it was moving entries
// into place (the rest are moved, and the library record, the uninstall entry and the
// uninstall shortcut name the version now on disk), or put back when it had failed and
// was putting back what its move replaced. One log line per install.
//
// Threads: the caller's (the main thread in setup); the library edit holds
// App::library_mutex. Never fails: what cannot be done is logged and left for the next
// start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "installer/manifest.h"
#include "util/json.h"

namespace vendelo::installer {

// What a journal carries for the finish: the manifest, the options and what the install
// learnt of its folder.
Json recovery_record(const Manifest&, bool auto_update, bool created_folder, const std::vector<std::string>& entries,
    const std::vector<std::filesystem::path>& created_folders);

// "<data folder>/installs", where the journals and the install records lie.
std::optional<std::filesystem::path> journal_folder(const App&);

void recover_interrupted_installs(App&);

} // namespace vendelo::installer
