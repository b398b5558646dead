// Whether an install folder meets another library item's install: two packages sharing a
// folder would each take the other's files along when uninstalled. Judged against the
// items data.velk stores (not the merged list the library shows), each with the folder
// its uninstall entry records and the path of its program.
//
// Threads: any; reads data.velk and the registry store and takes no lock. No errors: a
// library that cannot be read holds no items here (the install's record step reports it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.h"

namespace vendelo::installer {

// Why the package `id` may not go into `folder` (absolute): "it holds the install of
// <name> (<id>)" when the folder is, or holds, another item's recorded install folder or
// its program; "it lies inside the install of <name> (<id>)" when it lies in another
// item's recorded install folder. None when no other item's install is there, and for
// the folder the id's own entry records (an update in place).
std::optional<std::string> other_install_refusal(const App&, std::string_view id, const std::filesystem::path& folder);

} // namespace vendelo::installer
