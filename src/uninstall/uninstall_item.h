// Removing a library item: find how (its own uninstaller, found in the uninstall
// registry or as a file in its folder, or deleting a Store install), then do it. A Store
// install into a folder it did not create (install_record.h) removes only what the
// package wrote there, then the folders that leaves empty, and logs what it kept. What
// other library items' installs hold (other_installs.h) is never deleted: a folder shared
// with another Store install keeps it, any other install inside refuses the deletion.
//
// Threads: both run on the main thread (synchronous commands); the library edit of a
// Store uninstall holds App::library_mutex through library::modify.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "util/json.h"
#include "util/result.h"

namespace vendelo::uninstall {

struct UninstallerInfo {
    std::string method; // "uninstaller", "store" or "none"
    std::string target;
    std::string display; // always the same text as target
    bool operator==(const UninstallerInfo&) const = default;
};

Json serialize_uninstaller_info(const UninstallerInfo&);

// The registry, the shortcuts and the programs started are the App's platform services.
// A Store item's plan is the folder its uninstall entry records ("none" without one).
Result<UninstallerInfo> find_uninstaller(App&, const std::string& id);
// A "store" target must be that recorded folder and pass the deletion guard. Items the
// library load does not list (another item holds their path) are found and removed too.
Status uninstall_item(App&, const std::string& id, const std::string& method, const std::string& target);

// An existing folder: itself; an existing file, or a path whose last part has an
// extension: its parent (the path itself without one); else the path.
std::filesystem::path install_folder_of(const std::filesystem::path&);

// The path the deletion guard judges: absolute, parents' symlinks resolved, no "." or
// ".." left; the last component stays as named, so a link there is judged as a link.
// Nothing for a relative path or parents that do not exist.
std::optional<std::filesystem::path> resolve_deletion_target(const std::filesystem::path&);

// Trimmed, outer double quotes removed, trailing "\" and "/" removed, lower-cased.
std::string normalize_for_match(std::string_view text);

struct UninstallCommand {
    std::string program;
    std::vector<std::string> args;
};
// A quoted program and the rest; or the text up to a blank when it ends in ".exe"; or
// the whole text. Arguments are split at runs of white space, quotes not treated.
UninstallCommand split_uninstall_command(std::string_view target);

// The text rules of the deletion guard (components, known folders, separators); the
// folder rules need the file system and the library and live in uninstall_item.
bool passes_path_text_rules(std::string_view target);

} // namespace vendelo::uninstall
