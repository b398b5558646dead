// Pixels as a screen bitmap holds them: top-down rows, four bytes per pixel in the order
// blue, green, red, alpha, no padding.
#pragma once

#include <cstdint>
#include <vector>

namespace vendelo::icons {

struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgra;
};

// Larger icon images are refused before they are decoded.
inline constexpr std::uint32_t max_icon_side = 1024;

} // namespace vendelo::icons
