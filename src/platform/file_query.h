// Cheap questions to the file system on plain path texts (no path objects built).
#pragma once

#include <optional>
#include <string>

namespace vendelo::platform {

// Something exists at the path, links followed; a query that fails counts as absent.
bool path_exists(const std::string& path);

// The whole content of a regular file (links followed); nothing for a folder, a
// FIFO or device, a missing file or a read error.
std::optional<std::string> read_whole_file(const std::string& path);

// Both paths lie on one file system (so a rename between them can succeed), links
// followed; nothing when either cannot be asked about.
std::optional<bool> on_same_file_system(const std::string& a, const std::string& b);

} // namespace vendelo::platform
