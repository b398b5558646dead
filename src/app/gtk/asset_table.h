// The page files compiled into the executable, each one Brotli stream, looked up by
// path ("/index.html", "/assets/...").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vendelo::gtk {

struct EmbeddedAsset {
    const char* key;
    const unsigned char* data;
    std::size_t size;          // compressed
    std::size_t original_size; // after decompression
};

extern const EmbeddedAsset embedded_assets[];
extern const std::size_t embedded_asset_count;

// The decompressed file, or nothing for a key not in the table.
std::optional<std::string> find_asset(std::string_view key);

// Unmaps the table's pages from the process: they are the program file's own, unchanged,
// and a later lookup reads them back. The page reads its files once, at its load.
void release_asset_pages();

} // namespace vendelo::gtk
