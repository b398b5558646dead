// The icon of an executable (.exe, .dll) or an .ico file as 8-bit RGBA PNG bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace vendelo::icons {

// Nothing for a path that is not a readable regular file, a file that is neither PE nor
// ICO, one without an icon, or a damaged one. Blocking; reads only what it needs.
std::optional<std::vector<std::uint8_t>> extract_icon_png(const std::filesystem::path& path);

// The same for a file already in memory.
std::optional<std::vector<std::uint8_t>> icon_png_from_bytes(std::span<const std::uint8_t> bytes);

} // namespace vendelo::icons
