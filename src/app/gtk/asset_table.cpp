/*
 * Finds a page file by a linear scan of the embedded table and decompresses it into a new string
 * on every call, keeping no cache. release_asset_pages works on the same table: it computes the
 * address range that the compressed data spans and hands its whole pages back to the kernel.
 * Neither changes the table.
 */
#include "app/gtk/asset_table.h"

#include <brotli/decode.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace vendelo::gtk {

std::optional<std::string> find_asset(std::string_view key)
{
    for (std::size_t i = 0; i < embedded_asset_count; ++i) {
        const auto& asset = embedded_assets[i];
        if (key != asset.key)
            continue;
        std::string out(asset.original_size, '\0');
        // Holds the room available on entry and the bytes written on return, so a stream shorter
        // than original_size is refused too.
        std::size_t decoded = out.size();
        auto result = BrotliDecoderDecompress(asset.size, asset.data, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
        if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != out.size())
            return std::nullopt;
        return out;
    }
    return std::nullopt;
}

void release_asset_pages()
{
    if (embedded_asset_count == 0)
        return;
    auto first = reinterpret_cast<std::uintptr_t>(embedded_assets[0].data);
    auto last = first;
    for (std::size_t i = 0; i < embedded_asset_count; ++i) {
        auto at = reinterpret_cast<std::uintptr_t>(embedded_assets[i].data);
        first = std::min(first, at);
        last = std::max(last, at + embedded_assets[i].size);
    }
    // Only whole pages of the table: what shares a page with it stays.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The start rounds up and the end down: with 4096-byte pages, 5000 to 13000 becomes 8192 to
    // 12288.
    first = (first + page - 1) / page * page;
    last = last / page * page;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace vendelo::gtk
