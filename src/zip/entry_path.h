// Where an archive entry may be written. Every extraction in the system
// (packages, .vdbox archives, .vdkit packs) asks this before touching disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vendelo::zip {

// The path inside `folder` where an entry named `name` is written, or nullopt
// when the entry must be skipped. "/" and "\" both separate components; empty
// and "." components are ignored; ".." steps back and is accepted while it
// stays inside. Refused: a NUL byte, an empty name, a name beginning with a
// root separator or a drive ("C:"), one that climbs above `folder` at any
// point, and one that names `folder` itself. The result is lexically
// normalised (never resolved through the file system) and has no trailing
// separator; whether the entry is a folder is Entry::is_directory().
std::optional<std::filesystem::path> safe_entry_target(const std::filesystem::path& folder,
    std::string_view name);

} // namespace vendelo::zip
