// Bringing installed Store items with automatic updates on up to the Store's version,
// once per start, in the background: for each out-of-date item whose program is not
// running, the package is downloaded as the Store download does and installed over the
// old installation without shortcuts. Only a failed installation leaves a trace: one
// line "auto-update failed for <id>: <error>" on standard error.
#pragma once

#include "core/app.h"
#include "installer/install.h"
#include "library/item.h"
#include "store/client.h"
#include "store/package_download.h"
#include "util/result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vendelo::update {

// What the task does at each step; tests replace them.
struct AutoUpdateSteps {
    std::function<void(std::chrono::milliseconds)> wait;
    // The settings in use are the user's (a library set aside unread at this start makes
    // them guesses until the user saves them): else nothing installs on its own.
    std::function<bool()> settings_read;
    std::function<bool()> signed_in;                        // an access token can be read
    std::function<std::optional<std::string>()> store_text; // the bucket's store.velk; none: give up
    std::function<Result<library::LibraryData>()> load_library;
    // The folder the item's installation used, as its uninstall entry records it; none:
    // worked out from its install path.
    std::function<std::optional<std::filesystem::path>(const std::string& id)> recorded_folder;
    std::function<bool(const std::filesystem::path& program)> running;
    std::function<Result<std::filesystem::path>(const store::DownloadArgs&)> download;
    std::function<Status(const installer::InstallOptions&)> install;
    std::function<void(const std::string& line)> log; // one line, without its newline
    std::string bucket_origin;
};

// The real steps: 8 seconds' wait, the library's start state, the App's token store, the Store client (8 seconds for
// the whole document), the library and the registry store, the process table, the Store
// download, the installer and standard error.
AutoUpdateSteps real_auto_update_steps(App& app, const store::StoreClient& client);

void auto_update_store_items(const AutoUpdateSteps& steps);

// Where the update installs when no folder is recorded: `install_path` when it is a
// folder, else its parent (or itself when it has none). A program in a subfolder of its
// installation ("bin/game") needs the recorded folder: its parent is that subfolder.
std::string install_folder_of(const std::string& install_path);

} // namespace vendelo::update
