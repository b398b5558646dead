// Package builder command: pack_vdpkg.
#pragma once

#include "app/command_table.h"

namespace vendelo {

void register_package_builder_commands(CommandTable& table);

} // namespace vendelo
