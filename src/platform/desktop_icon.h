// The program's own icon as the desktop shows it: the Icon of the desktop entry that runs
// the program (platform/desktop_entries.h), looked up in the icon theme at 256 px. A
// generic icon of a file type is no icon of the program, so a folder, a program or script
// without an entry, and an entry that names such an icon have none. It needs no display,
// so vendelo-cli answers as the window does. Only a build with the desktop stack has the
// lookup; without, the factories give null.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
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
    // nothing when the path is no regular file, no entry runs it, its entry's icon is
    // a generic type icon or the theme has no such icon. Blocking, for any thread; needs
    // no display.
    virtual std::optional<RgbaImage> icon_for(const std::filesystem::path& path) = 0;
};

// Whether an icon name (as an entry's Icon gives it, maybe with an image extension)
// is the theme's icon of a kind of file rather than of a program: content types
// ("application-x-executable", "text-x-script", "image-png", "x-office-document"),
// folders and places ("folder", "folder-games", "inode-directory", "user-home"), and the
// stand-ins "unknown", "executable" and "empty".
bool is_generic_type_icon(std::string_view name);

// Themes under <dir>/icons, then <dir>/pixmaps, and entries under <dir>/applications, for
// each data folder in order (tests give their own).
std::shared_ptr<DesktopIcons> make_theme_icons(std::vector<std::filesystem::path> data_dirs);
// The session's: the data folders of session_data_dirs(), GTK's default theme search path.
std::shared_ptr<DesktopIcons> make_desktop_icons();

} // namespace vendelo::platform
