/*
 * Converts between raw BGRA bitmaps and PNG bytes through libpng. Encoding validates the bitmap,
 * reorders a copy to RGBA, settles its alpha and writes it row by row; libpng errors on that path
 * come back by longjmp and end as an empty result. Decoding uses libpng's simplified API, which
 * reports errors by return value, and checks signature and dimensions before it allocates pixels.
 */
#include "icons/png_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace vendelo::icons {

namespace {

void append_to_vector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng requires that its error handler never returns, so this jumps to the setjmp in
// encode_rgba, which cleans up.
[[noreturn]] void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore_warning(png_structp, png_const_charp) {}

std::optional<std::vector<std::uint8_t>> encode_rgba(std::uint32_t width, std::uint32_t height,
    const std::vector<std::uint8_t>& rgba)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore_warning);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    // The jump point is set only once both structs exist; a later libpng error arrives here again
    // with 1, and both are freed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, append_to_vector, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Speed over size: against zlib level 6 with every filter, icons come out about three
    // times faster and a quarter larger (bench_icons).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    // Widening y first keeps the offset out of 32 bits: row 30000 of an image 40000 pixels wide
    // starts at byte 4800000000.
    for (std::uint32_t y = 0; y < height; ++y)
        png_write_row(png, rgba.data() + std::size_t { y } * width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

std::optional<std::vector<std::uint8_t>> bitmap_to_png(const Bitmap& bitmap)
{
    // libpng's own limit on either side; below it the product cannot overflow.
    constexpr std::uint64_t max_side = 1000000;
    if (bitmap.width == 0 || bitmap.height == 0 || bitmap.width > max_side || bitmap.height > max_side || bitmap.bgra.size() != std::uint64_t { bitmap.width } * bitmap.height * 4)
        return std::nullopt;
    std::vector<std::uint8_t> rgba(bitmap.bgra);
    bool any_alpha = false;
    // One pass swaps blue and red and looks for alpha: 10, 20, 30, 0 becomes 30, 20, 10, 0, and
    // that 0 turns 255 only if no pixel had alpha.
    for (std::size_t at = 0; at < rgba.size(); at += 4) {
        std::swap(rgba[at], rgba[at + 2]);
        any_alpha = any_alpha || rgba[at + 3] != 0;
    }
    if (!any_alpha) {
        for (std::size_t at = 3; at < rgba.size(); at += 4)
            rgba[at] = 255;
    }

    return encode_rgba(bitmap.width, bitmap.height, rgba);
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
    // Only the header has been read, so an oversized image is refused before its pixels are
    // allocated; png_image_free releases the read state libpng still holds.
    if (image.width == 0 || image.height == 0 || image.width > max_side || image.height > max_side) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_BGRA;
    Bitmap bitmap;
    bitmap.width = image.width;
    bitmap.height = image.height;
    // PNG_IMAGE_SIZE derives the byte count from the format, which must therefore be set first.
    bitmap.bgra.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bitmap.bgra.data(), 0, nullptr))
        return std::nullopt;
    return bitmap;
}

} // namespace vendelo::icons
