// The folders Vendelo never deletes and never installs into: the home folder and the
// custom folder with every ancestor of theirs (deleting one would take them along),
// and, for installs, the root and the system's own trees as well. One rule for the
// Store uninstall's deletion guard and the installer's target check.
//
// Pure path logic (no I/O beyond resolving links of parents that exist); any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/app.h"

namespace vendelo::uninstall {

struct ProtectedFolders {
    std::optional<std::filesystem::path> home;
    std::optional<std::filesystem::path> custom;
};

// The App's home folder and custom folder.
ProtectedFolders protected_folders(const App&);

// Parents' links resolved where they exist, the rest lexically normalised.
std::filesystem::path canonical_or_lexical(const std::filesystem::path&);

// `inner` equals `outer` or lies below it, component by component.
bool is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// Why deleting `folder` (absolute, normalised) would take a protected folder along:
// "it holds the home folder" or "it holds the custom folder"; none when it would not.
std::optional<std::string> holds_protected_folder(const std::filesystem::path& folder, const ProtectedFolders&);

// Why nothing may be installed into `folder`: the reasons above, "it is the root
// folder" or "it is a system folder" (/usr, /etc, /bin, /sbin, /lib*, /boot, /dev,
// /proc, /sys, and /var outside the home folder). The path is judged as written
// (made absolute, lexically normalised) and with the links of its existing parts
// resolved, so "/bin" is refused whether it is a folder or a link to usr/bin.
std::optional<std::string> install_target_refusal(const std::filesystem::path& folder, const ProtectedFolders&);

} // namespace vendelo::uninstall
