// Package builder command: pack_vdpkg.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_package_builder_commands(CommandTable& table);

} // namespace vendelo
