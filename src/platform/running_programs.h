// Whether a program is running: /proc/<pid>/exe of every process compared with it, and,
// for programs run by an interpreter or Wine (whose exe is the loader), the paths named
// in /proc/<pid>/cmdline (absolute, relative to the process's folder, or Wine's "Z:\").
// A process whose entries cannot be read never matches; a naming argument that merely
// mentions the program counts too, which only ever delays its update.
#pragma once

#include <filesystem>

namespace vendelo::platform {

// Paths are equal component by component (repeated separators do not matter, letter
// case does), as given or after resolving links.
bool is_program_running(const std::filesystem::path& program, const std::filesystem::path& proc_root = "/proc");

} // namespace vendelo::platform
