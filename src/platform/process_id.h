// This process's id, for helpers that wait for it to end.
#pragma once

#include <cstdint>

namespace vendelo::platform {

uint64_t current_process_id();

} // namespace vendelo::platform
