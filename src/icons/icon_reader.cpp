/*
 * Finds an icon directory, picks an entry and decodes its image. PE files and .ico files differ in
 * how the directory is reached and how an entry's bytes are loaded; both then meet in decode_best,
 * which takes the loader as a function and tries the two requests in turn.
 */
#include "icons/icon_reader.h"

#include "icons/icon_image.h"
#include "icons/pe_resources.h"

#include <cstdlib>
#include <functional>
#include <tuple>

namespace vendelo::icons {

namespace {

constexpr std::uint32_t rt_icon = 3;
constexpr std::uint32_t rt_group_icon = 14;
constexpr std::size_t header_size = 6;

// The directory's entries ("record" bytes each: 14 in a resource, 16 in a file); only type
// 1 (icons, not cursors) is read, and only the entries that lie inside `data`.
std::optional<std::vector<IconEntry>> read_directory(std::span<const std::uint8_t> data, std::size_t record)
{
    if (data.size() < header_size || le16(data.data()) != 0 || le16(data.data() + 2) != 1)
        return std::nullopt;
    // The stored count is cut to the records that fit: a 34-byte resource claiming 5 entries of 14
    // bytes yields 2.
    std::size_t count = std::min<std::size_t>(le16(data.data() + 4), (data.size() - header_size) / record);
    if (count == 0)
        return std::nullopt;
    std::vector<IconEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data.data() + header_size + i * record;
        entries[i].width = e[0] ? e[0] : 256;
        entries[i].height = e[1] ? e[1] : 256;
        entries[i].bit_count = le16(e + 6);
        entries[i].size = le32(e + 8);
        // The 14-byte record ends in a 2-byte id; reading four bytes there would run past the last
        // record.
        entries[i].locator = record == 14 ? le16(e + 12) : le32(e + 12);
    }
    return entries;
}

using ImageLoader = std::function<std::optional<Bytes>(const IconEntry&)>;

std::optional<Bitmap> decode_best(const std::vector<IconEntry>& entries, const ImageLoader& load)
{
    const std::pair<IconRequest, IconAlpha> routes[] = {
        { IconRequest::Shell256, IconAlpha::Drawn },
        { IconRequest::LargeIcon, IconAlpha::ColourOnly },
    };
    // A failed load or decode moves on to the second route. Even if that picks the same entry it
    // can succeed, since ColourOnly does not need the mask: a 24-bit image cut off before its mask
    // decodes only there.
    for (const auto& [request, alpha] : routes) {
        auto pick = pick_icon(entries, request);
        if (!pick)
            return std::nullopt;
        if (auto data = load(entries[*pick])) {
            if (auto bitmap = decode_icon_image(*data, alpha))
                return bitmap;
        }
    }
    return std::nullopt;
}

std::optional<Bitmap> read_pe_icon(const PeResources& resources)
{
    auto group = resources.first_of_type(rt_group_icon);
    if (!group)
        return std::nullopt;
    auto entries = read_directory(*group, 14);
    if (!entries)
        return std::nullopt;
    // entry.size is not used here; the resource's own data entry gives the length.
    return decode_best(*entries, [&](const IconEntry& entry) { return resources.find(rt_icon, entry.locator); });
}

std::optional<Bitmap> read_ico_file(const ByteSource& source)
{
    auto header = source.read(0, header_size);
    if (!header || le16(header->data()) != 0 || le16(header->data() + 2) != 1)
        return std::nullopt;
    // The whole table must be present, so an .ico file that ends inside it is refused.
    auto table = source.read(0, header_size + std::size_t { le16(header->data() + 4) } * 16);
    if (!table)
        return std::nullopt;
    auto entries = read_directory(*table, 16);
    if (!entries)
        return std::nullopt;
    return decode_best(*entries, [&](const IconEntry& entry) -> std::optional<Bytes> {
        // A size outside these limits counts as a failed load, so decode_best goes on to its next
        // route.
        if (entry.size == 0 || entry.size > max_resource_bytes)
            return std::nullopt;
        return source.read(entry.locator, entry.size);
    });
}

} // namespace

std::optional<std::size_t> pick_icon(const std::vector<IconEntry>& entries, IconRequest request)
{
    std::optional<std::size_t> best;
    auto better = [&](const IconEntry& a, const IconEntry& b) {
        if (request == IconRequest::Shell256)
            return std::tie(a.width, a.height, a.bit_count) > std::tie(b.width, b.height, b.bit_count);
        auto distance = [](const IconEntry& e) {
            // Signed arithmetic, as widths under 32 would wrap. 48 x 48 is at distance 32 and 24 x
            // 24 at 16, so the smaller one wins.
            return std::abs(static_cast<int>(e.width) - 32) + std::abs(static_cast<int>(e.height) - 32);
        };
        if (distance(a) != distance(b))
            return distance(a) < distance(b);
        return a.bit_count > b.bit_count;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Only a strictly better entry replaces the pick, so the earliest of equals stays.
        if (!best || better(entries[i], entries[*best]))
            best = i;
    }
    return best;
}

std::optional<Bitmap> read_icon(const ByteSource& source)
{
    // Once the PE resources open, their answer is final, even when it is nothing; the .ico reader
    // is not tried.
    if (auto resources = PeResources::open(source))
        return read_pe_icon(*resources);
    return read_ico_file(source);
}

} // namespace vendelo::icons
