// The icon of an executable (.exe, .dll) or an .ico file as 8-bit RGBA PNG bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vendelo::platform {
class DesktopIcons;
}

namespace vendelo::icons {

using IconExtractor = std::function<std::optional<std::vector<std::uint8_t>>(const std::filesystem::path&)>;

// Nothing for a path that is not a readable regular file, a file that is neither PE nor
// ICO, one without an icon, or a damaged one. Blocking; reads only what it needs.
std::optional<std::vector<std::uint8_t>> extract_icon_png(const std::filesystem::path& path);

// The same for a file already in memory.
std::optional<std::vector<std::uint8_t>> icon_png_from_bytes(std::span<const std::uint8_t> bytes);

// What extract_exe_icon asks: the PE/ICO reader first, then, for anything it cannot read
// (an ELF program, a script), the program's own icon as `desktop` shows it, as the same
// kind of PNG; a folder, or a program the desktop knows no icon of its own for, has none.
// With a null `desktop` only the reader answers.
IconExtractor item_icon_extractor(std::shared_ptr<platform::DesktopIcons> desktop);

} // namespace vendelo::icons
