/*
 * Looks up an embedded asset by exact key with a linear scan and unpacks its Brotli data into a
 * new string; an unknown key, a failed decode and a wrong decoded size all give nullopt.
 */
#include "platform/gtk/asset_table.h"

#include <brotli/decode.h>

namespace vendelo::gtk {

std::optional<std::string> find_asset(std::string_view key)
{
    for (std::size_t i = 0; i < embedded_asset_count; ++i) {
        const auto& asset = embedded_assets[i];
        if (key != asset.key)
            continue;
        std::string out(asset.original_size, '\0');
        std::size_t decoded = out.size();
        auto result = BrotliDecoderDecompress(asset.size, asset.data, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
        if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != out.size())
            return std::nullopt;
        return out;
    }
    return std::nullopt;
}

} // namespace vendelo::gtk
