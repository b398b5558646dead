// One icon image as stored in an icon resource or an .ico file: a PNG, or a DIB (a
// BITMAPINFOHEADER of twice the height, palette, bottom-up colour rows, then the 1-bit AND
// mask), decoded to a bitmap.
#pragma once

#include "icons/bitmap.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vendelo::icons {

enum class IconAlpha {
    // As the shell draws it: a 32-bit image's own alpha, or, when it has none (every alpha
    // 0, or fewer bits), the AND mask (bit set = transparent).
    Drawn,
    // The colour bitmap alone: alpha only where a 32-bit image carries it, otherwise 0.
    ColourOnly,
};

// Nothing for an unknown or damaged image, or one larger than max_icon_side.
std::optional<Bitmap> decode_icon_image(std::span<const std::uint8_t> data, IconAlpha alpha);

} // namespace vendelo::icons
