// How many hardware threads this process may run on (its CPU affinity mask).
#pragma once

#include <optional>

namespace vendelo::platform {

// None when the system cannot tell.
std::optional<unsigned> available_parallelism();

} // namespace vendelo::platform
