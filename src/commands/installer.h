// Package commands: read_vdpkg_manifest, install_vdpkg, open_installer_window,
// open_store_installer_window, installer_window_ready.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_installer_commands(CommandTable& table);

} // namespace vendelo
