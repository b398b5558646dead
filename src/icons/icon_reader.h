// The icon of a PE file or an .ico file, picked as the Windows shell picks it.
//
// In a PE file the icon is the first RT_GROUP_ICON in directory order, whose entries name
// RT_ICON resources; an .ico file holds the same directory with file offsets. Two tries,
// like the shell's two routes: the image a 256 x 256 request gets (the largest, then the
// deepest colour, then the first), drawn with its mask; when that one cannot be decoded,
// the large icon (the image nearest 32 x 32), colour bitmap only.
#pragma once

#include "icons/bitmap.h"
#include "icons/byte_source.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vendelo::icons {

struct IconEntry {
    std::uint32_t width = 0;  // 0 in the file means 256
    std::uint32_t height = 0; // likewise
    std::uint16_t bit_count = 0;
    std::uint32_t locator = 0; // RT_ICON id in a PE file, file offset in an .ico file
    std::uint32_t size = 0;    // bytes, as an .ico file records them
};

enum class IconRequest { Shell256,
    LargeIcon };

// The index of the entry a request picks; nothing for an empty list.
std::optional<std::size_t> pick_icon(const std::vector<IconEntry>& entries, IconRequest request);

// Nothing when the source is neither a PE file with an icon nor an .ico file, or no image decodes.
std::optional<Bitmap> read_icon(const ByteSource& source);

} // namespace vendelo::icons
