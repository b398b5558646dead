// Replacing the running executable with the build the update manifest names, then
// restarting into it. The new build is run only when it came over https (or loopback
// http, the test cloud) and its SHA-256 matched the manifest's; a manifest without one
// is refused. The swap keeps a working program at the executable's path at every
// moment: the old one is hard-linked to N.old, then N.new is renamed over N. Before the
// new program starts, the single-instance name is released, so the new one becomes the
// instance and this one ends; when it cannot start, the old program is put back.
#pragma once

#include "core/app.h"
#include "store/client.h"
#include "store/engine.h"
#include "util/result.h"

#include <filesystem>
#include <functional>

namespace vendelo::update {

// The file operations of the swap, replaced by tests to make one step fail, and the
// free space the new build is measured against (none: the file system's figure).
struct SwapSteps {
    std::function<Status(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
    std::function<Status(const std::filesystem::path& existing, const std::filesystem::path& link)> hard_link;
    store::FreeSpace free_space;
};
SwapSteps real_swap_steps();

// Errors: the manifest fetch's texts, "update manifest unavailable", "the update manifest
// gives no sha256, so the new build cannot be checked", "the new build's address is
// neither https nor loopback: <url>", "an update is already being installed", "cannot
// determine the running executable", "cannot resolve exe directory" / "cannot resolve
// exe name", "not enough disk space: ..." (checked before the new build is fetched when
// its size is known, else before it is written), the download's texts, "downloaded
// update is implausibly small", "update integrity check failed (expected E, got G)",
// "swap (archive old): <e>", "swap (install new): <e>", the system's text when the new
// program cannot be started. On success the new program runs and the App was asked to
// exit with 0. No failure leaves N.new behind, and the executable stays whole.
Status download_and_install_update(App& app, const store::StoreClient& client, const SwapSteps& steps = real_swap_steps());

} // namespace vendelo::update
