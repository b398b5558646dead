/*
 * Turns a file or bytes in memory into a PNG of its icon: a ByteSource feeds read_icon, and the
 * bitmap goes on to bitmap_to_png. The desktop is asked only after that path has given nothing.
 */
#include "icons/extract.h"

#include "icons/byte_source.h"
#include "icons/icon_reader.h"
#include "icons/png_codec.h"
#include "platform/desktop_icon.h"

#include <utility>

namespace vendelo::icons {

namespace {

std::optional<std::vector<std::uint8_t>> icon_png(const ByteSource& source)
{
    auto bitmap = read_icon(source);
    if (!bitmap)
        return std::nullopt;
    return bitmap_to_png(*bitmap);
}

std::optional<std::vector<std::uint8_t>> desktop_icon_png(platform::DesktopIcons& desktop, const std::filesystem::path& path)
{
    auto image = desktop.icon_for(path);
    // The loop below steps by four and touches at + 2, so any other size could take it past the
    // end.
    if (!image || image->rgba.size() != std::size_t(image->width) * image->height * 4)
        return std::nullopt;
    Bitmap bitmap { image->width, image->height, std::move(image->rgba) };
    for (std::size_t at = 0; at < bitmap.bgra.size(); at += 4)
        std::swap(bitmap.bgra[at], bitmap.bgra[at + 2]);
    return bitmap_to_png(bitmap);
}

} // namespace

std::optional<std::vector<std::uint8_t>> extract_icon_png(const std::filesystem::path& path)
{
    auto source = ByteSource::open_file(path);
    if (!source)
        return std::nullopt;
    return icon_png(*source);
}

std::optional<std::vector<std::uint8_t>> icon_png_from_bytes(std::span<const std::uint8_t> bytes)
{
    // The temporary source lives until the full expression ends, so it outlasts the call that
    // reads from it.
    return icon_png(*ByteSource::over_memory(bytes));
}

IconExtractor item_icon_extractor(std::shared_ptr<platform::DesktopIcons> desktop)
{
    // The closure shares ownership, which keeps the desktop object alive as long as the extractor.
    return [desktop = std::move(desktop)](const std::filesystem::path& path) {
        auto png = extract_icon_png(path);
        if (!png && desktop)
            png = desktop_icon_png(*desktop, path);
        return png;
    };
}

} // namespace vendelo::icons
