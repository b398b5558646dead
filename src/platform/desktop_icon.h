// The icon the desktop shows for a file or folder: the Icon of the desktop entry that runs
// the program (platform/desktop_entries.h), else the icon GIO gives the file for its content
// type (a folder, a script, an ELF program), looked up in the icon theme at 256 px.
// It needs no display, so vendelo-cli answers as the window does. Only a build with the
// desktop stack has it; without, the factories give null.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace vendelo::platform {

// Top-down rows, four bytes per pixel: red, green, blue and straight alpha.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

class DesktopIcons {
public:
    virtual ~DesktopIcons() = default;
    // At most 256 px on either side (larger images are scaled down, smaller ones kept);
    // nothing when nothing is at the path or the theme has no icon for it. Blocking, for
    // any thread; needs no display.
    virtual std::optional<RgbaImage> icon_for(const std::filesystem::path& path) = 0;
};

// Themes under <dir>/icons, then <dir>/pixmaps, and entries under <dir>/applications, for
// each data folder in order (tests give their own).
std::shared_ptr<DesktopIcons> make_theme_icons(std::vector<std::filesystem::path> data_dirs);
// The session's: the data folders of session_data_dirs(), GTK's default theme search path.
std::shared_ptr<DesktopIcons> make_desktop_icons();

} // namespace vendelo::platform
