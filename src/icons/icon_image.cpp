/*
 * Decodes one stored icon image, sending data with a PNG signature to the PNG decoder and
 * everything else to the DIB path, the only one where `alpha` matters. The DIB path first works
 * out where palette, colour rows and mask lie and checks them against the data, then fills the
 * pixels, and last settles transparency from the image's own alpha or the mask.
 */
#include "icons/icon_image.h"

#include "icons/byte_source.h"
#include "icons/png_codec.h"

namespace vendelo::icons {

namespace {

std::optional<Bitmap> decode_dib(std::span<const std::uint8_t> data, IconAlpha alpha)
{
    if (data.size() < 40)
        return std::nullopt;
    const std::uint8_t* p = data.data();
    std::uint32_t header_size = le32(p);
    auto width = static_cast<std::int32_t>(le32(p + 4));
    auto double_height = static_cast<std::int32_t>(le32(p + 8));
    std::uint16_t bits = le16(p + 14);
    std::uint32_t compression = le32(p + 16);
    std::uint32_t colours_used = le32(p + 32);
    if (header_size < 40 || header_size > data.size() || compression != 0)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return std::nullopt;
    // The stored height counts colour rows and mask rows together, so 64 means 32 rows; a negative
    // one is refused below.
    std::int32_t height = double_height / 2;
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > max_icon_side || static_cast<std::uint32_t>(height) > max_icon_side)
        return std::nullopt;
    auto w = static_cast<std::uint32_t>(width);
    auto h = static_cast<std::uint32_t>(height);

    std::uint32_t palette_size = 0;
    if (bits <= 8) {
        // A count of 0 means the full palette, 16 colours at 4 bits.
        palette_size = colours_used ? colours_used : (1u << bits);
        if (palette_size > 256)
            return std::nullopt;
    }
    // These offsets are 64-bit so that sizes taken from the header cannot wrap before the check
    // against data.size().
    std::uint64_t colour_at = std::uint64_t { header_size } + std::uint64_t { palette_size } * 4;
    // Rows are padded to whole 32-bit words: 17 pixels at 24 bits are 408 bits, which makes 13
    // words or 52 bytes.
    std::uint64_t colour_row = (std::uint64_t { w } * bits + 31) / 32 * 4;
    std::uint64_t mask_at = colour_at + colour_row * h;
    std::uint64_t mask_row = (std::uint64_t { w } + 31) / 32 * 4;
    if (mask_at > data.size())
        return std::nullopt;
    // A cut-off mask is no error yet; it matters only if the mask turns out to be needed.
    bool has_mask = mask_at + mask_row * h <= data.size();
    const std::uint8_t* palette = p + header_size;

    Bitmap bitmap;
    bitmap.width = w;
    bitmap.height = h;
    bitmap.bgra.resize(std::size_t { w } * h * 4);
    bool any_alpha = false;
    for (std::uint32_t y = 0; y < h; ++y) {
        // Rows are stored bottom-up, so output row 0 comes from stored row h - 1.
        const std::uint8_t* row = p + colour_at + colour_row * (h - 1 - y);
        std::uint8_t* out = bitmap.bgra.data() + std::size_t { y } * w * 4;
        for (std::uint32_t x = 0; x < w; ++x, out += 4) {
            if (bits == 32) {
                out[0] = row[x * 4];
                out[1] = row[x * 4 + 1];
                out[2] = row[x * 4 + 2];
                out[3] = row[x * 4 + 3];
                any_alpha = any_alpha || out[3] != 0;
            } else if (bits == 24) {
                out[0] = row[x * 3];
                out[1] = row[x * 3 + 1];
                out[2] = row[x * 3 + 2];
            } else {
                std::uint32_t bit = x * bits;
                // Pixels fill a byte from its high bits down: at 4 bits, x = 3 gives bit 12, so
                // byte 1 with a shift of 0, the low half.
                std::uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index past the palette shows as black.
                if (index < palette_size) {
                    out[0] = palette[index * 4];
                    out[1] = palette[index * 4 + 1];
                    out[2] = palette[index * 4 + 2];
                }
            }
        }
    }

    // For images under 32 bits, ColourOnly returns the alpha of 0 that resize left.
    if (alpha == IconAlpha::ColourOnly || any_alpha)
        return bitmap;
    if (!has_mask)
        return std::nullopt;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* row = p + mask_at + mask_row * (h - 1 - y);
        std::uint8_t* out = bitmap.bgra.data() + std::size_t { y } * w * 4;
        for (std::uint32_t x = 0; x < w; ++x)
            out[x * 4 + 3] = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
    }
    return bitmap;
}

} // namespace

std::optional<Bitmap> decode_icon_image(std::span<const std::uint8_t> data, IconAlpha alpha)
{
    if (has_png_signature(data))
        return decode_png(data);
    return decode_dib(data, alpha);
}

} // namespace vendelo::icons
