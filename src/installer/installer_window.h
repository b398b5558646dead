// The installer window: at most one, labelled "installer", opened for a package file or a
// Store item, shown and focused once its page has drawn itself.
//
// Threads: the open commands run on task threads and the ready command on the main
// thread; every window operation goes through App::windows(), which marshals to the
// main thread. None of them holds the library lock while calling the window host.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/app.h"
#include "installer/store_item.h"
#include "util/result.h"

namespace vendelo::installer {

inline constexpr const char* installer_label = "installer";

struct InstallerWindowTiming {
    // A hidden web view may never draw a frame, so its page may never report ready: the
    // window is shown after this long anyway.
    std::chrono::milliseconds show_fallback { 1500 };
    // How the fallback waits that long (a sleep when empty); tests decide when it ends.
    std::function<void(std::chrono::milliseconds)> wait;
};

// Shows and focuses an open installer window: true when there was one.
Result<bool> focus_installer_window(App&);
Status create_installer_window(App&, const std::string& address, const InstallerWindowTiming& = {});

Status open_installer_window(App&, const std::string& vdpkg_path, const std::string& cover,
    const InstallerWindowTiming& = {});
Status open_store_installer_window(App&, const StoreItem&, const InstallerWindowTiming& = {});
Status installer_window_ready(App&);

// 599 when the setting is exactly "adaptive", else 565.
int installer_window_height(const std::string& installer_theme);

std::string package_installer_address(const std::string& vdpkg_path, const std::string& cover);
std::string store_installer_address(const StoreItem&);

} // namespace vendelo::installer
