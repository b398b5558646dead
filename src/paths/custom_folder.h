// The custom folder (<LocalAppData>/Quorvane/Vendelo/custom), its asset subfolders, and
// the one-time move of the data from where earlier versions kept it
// (<RoamingAppData>/com.quorvane.vendelo/custom). Stateless; any thread may call it.
#pragma once

#include "core/app.h"
#include "util/result.h"

#include <filesystem>
#include <optional>

namespace vendelo::paths {

Result<std::filesystem::path> custom_dir(const App& app);

// The old place; none when the roaming folder is unknown.
std::optional<std::filesystem::path> old_custom_dir(const AppFolders& folders);

// Creates custom/apps, then custom/games, with parents; the first error is returned.
Status ensure_asset_dirs(const App& app);

// Copies the old folder to the new place once; never fails towards its caller and never
// changes the old folder.
void migrate_custom_dir(const App& app);
void migrate_custom_dir(const std::optional<std::filesystem::path>& old_dir, const std::optional<std::filesystem::path>& new_dir);

// Copies `source` into `target` (created with parents); stops at the first error,
// leaving what was copied. Symbolic links are copied as files, not followed as folders.
Status copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace vendelo::paths
