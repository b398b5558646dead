#include "icons/extract.h"

#include "icons/byte_source.h"
#include "icons/icon_reader.h"
#include "icons/png_codec.h"

namespace vendelo::icons {

namespace {

std::optional<std::vector<std::uint8_t>> icon_png(const ByteSource& source)
{
    auto bitmap = read_icon(source);
    if (!bitmap)
        return std::nullopt;
    return bitmap_to_png(*bitmap);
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
    return icon_png(*ByteSource::over_memory(bytes));
}

} // namespace vendelo::icons
