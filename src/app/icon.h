// The default window icon (also the tray icon): 32 x 32 RGBA pixels, 4,096 bytes,
// drawn by code so no image file is needed.
#pragma once

#include <array>
#include <cstdint>

namespace vendelo {

inline constexpr int icon_size = 32;
std::array<std::uint8_t, icon_size * icon_size * 4> default_icon_rgba();

} // namespace vendelo
