// PNG in and out of bitmaps, through libpng.
#pragma once

#include "icons/bitmap.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vendelo::icons {

// The bitmap as an 8-bit RGBA PNG (colour type 6). A bitmap whose alpha bytes are all 0 has
// no alpha and is written fully opaque; any other alpha is kept. Nothing for an empty or
// inconsistent bitmap or an encoder error.
std::optional<std::vector<std::uint8_t>> bitmap_to_png(const Bitmap& bitmap);

// A PNG no wider or taller than `max_side`, decoded to straight (not premultiplied) alpha;
// nothing when it is damaged or too large.
std::optional<Bitmap> decode_png(std::span<const std::uint8_t> png, std::uint32_t max_side = max_icon_side);

bool has_png_signature(std::span<const std::uint8_t> bytes);

} // namespace vendelo::icons
