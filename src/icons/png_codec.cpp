#include "icons/png_codec.h"

#include <algorithm>
#include <cstring>
#include <png.h>

namespace vendelo::icons {

std::optional<std::vector<std::uint8_t>> bitmap_to_png(const Bitmap& bitmap)
{
    // libpng's own limit on either side; below it the product cannot overflow.
    constexpr std::uint64_t max_side = 1000000;
    if (bitmap.width == 0 || bitmap.height == 0 || bitmap.width > max_side || bitmap.height > max_side ||
        bitmap.bgra.size() != std::uint64_t { bitmap.width } * bitmap.height * 4)
        return std::nullopt;
    std::vector<std::uint8_t> rgba(bitmap.bgra);
    bool any_alpha = false;
    for (std::size_t at = 0; at < rgba.size(); at += 4) {
        std::swap(rgba[at], rgba[at + 2]);
        any_alpha = any_alpha || rgba[at + 3] != 0;
    }
    if (!any_alpha) {
        for (std::size_t at = 3; at < rgba.size(); at += 4)
            rgba[at] = 255;
    }

    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = bitmap.width;
    image.height = bitmap.height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
        return std::nullopt;
    std::vector<std::uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr))
        return std::nullopt;
    png.resize(size);
    return png;
}

bool has_png_signature(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint8_t signature[8] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    return bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0;
}

std::optional<Bitmap> decode_png(std::span<const std::uint8_t> png, std::uint32_t max_side)
{
    if (!has_png_signature(png))
        return std::nullopt;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return std::nullopt;
    if (image.width == 0 || image.height == 0 || image.width > max_side || image.height > max_side) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_BGRA;
    Bitmap bitmap;
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.bgra.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bitmap.bgra.data(), 0, nullptr))
        return std::nullopt;
    return bitmap;
}

} // namespace vendelo::icons
