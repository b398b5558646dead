// Installing a .vdpkg package, the pipeline: manifest, password, scripts, extraction
// (extraction.h) into a staging folder and every entry moved into place (staging.h),
// shortcuts, the library record, the uninstall entry and the uninstall shortcut
// (install_records.h), each step reported as an "install-progress" event. What can be
// checked is checked before anything is written (the target folder, executable path, the
// library item, entry names, free space), and a failed installation removes an install
// folder it created and puts back what its move replaced (staging.h); one cut short by a
// crash is undone or finished at the next start (install_recovery.h).
//
// Threads: install_package blocks its caller (a blocking-pool thread or the auto-update
// task) and starts up to 8 extraction threads of its own, all joined before it returns.
// The library record takes App::library_mutex (inside library::modify), and an install
// holds its folder's lock file (installs/folder-<hash>.lock) from before it makes the
// folder to its end, so a second install into that folder waits there.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.h"
#include "util/json.h"
#include "util/json_read.h"
#include "util/result.h"

namespace vendelo::installer {

struct InstallOptions {
    std::string vdpkg_path;
    std::string install_path;
    bool shortcuts_desktop = false;
    bool shortcuts_start_menu = false;
    std::optional<std::string> password;
    bool auto_update = false;
};

// What tests replace; the defaults are the real machine's. Shortcuts and the uninstall
// entry go through the App's shortcut backend and registry store.
struct InstallEnvironment {
    std::optional<unsigned> hardware_threads; // none: ask the system (4 when it cannot tell)
    std::function<std::chrono::steady_clock::time_point()> clock;
    // Bytes free where a path is (or would be) created; none: the file system's figure.
    std::function<Result<uint64_t>(const std::filesystem::path&)> free_space;
    // Called after the n-th entry is written into the staging folder ("staged") and after
    // the n-th is moved into place ("moved"), on the thread that did it.
    std::function<void(std::string_view step, uint64_t n)> after_entry;
};

Status install_package(App& app, const InstallOptions& options, const InstallEnvironment& environment = {});

} // namespace vendelo::installer

namespace vendelo {
template<>
struct JsonRead<installer::InstallOptions> {
    static Result<installer::InstallOptions> read(const Json& value);
};
} // namespace vendelo
