// What an installation checks before it writes anything: the manifest's executable
// path and the package's entries against the install folder (one file per entry, room
// on the disk). Pure but for the file sizes and the free-space question; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "util/result.h"
#include "zip/reader.h"

namespace vendelo::installer {

// False when the manifest's `executable` would point outside the install folder
// (absolute, a drive or root, or climbing out).
bool executable_stays_inside(std::string_view executable);

// What can be known of the extraction before it starts: two entries that would write
// one file (two workers would tear it) refuse the package, and the bytes the entries
// declare must fit on the disk (all of them: they are staged beside the files they replace).
Status check_package_entries(const zip::Reader& reader, const std::filesystem::path& folder,
    const std::function<Result<uint64_t>(const std::filesystem::path&)>& free_space);

} // namespace vendelo::installer
