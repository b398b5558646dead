// Feeds arbitrary bytes to the icon reader as a whole file (PE or .ico) and as one icon
// image (PNG or DIB) in both alpha modes, then encodes what comes out. Any crash, hang,
// leak or sanitizer report is a fault.
#include "icons/extract.h"
#include "icons/icon_image.h"
#include "icons/png_codec.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> bytes(data, size);
    (void)vendelo::icons::icon_png_from_bytes(bytes);
    for (auto alpha : { vendelo::icons::IconAlpha::Drawn, vendelo::icons::IconAlpha::ColourOnly }) {
        if (auto bitmap = vendelo::icons::decode_icon_image(bytes, alpha))
            (void)vendelo::icons::bitmap_to_png(*bitmap);
    }
    return 0;
}
