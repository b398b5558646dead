// Without the desktop stack there is no icon theme to look in.
#include "platform/desktop_icon.h"

namespace vendelo::platform {

std::shared_ptr<DesktopIcons> make_theme_icons(std::vector<std::filesystem::path>)
{
    return nullptr;
}

std::shared_ptr<DesktopIcons> make_desktop_icons()
{
    return nullptr;
}

} // namespace vendelo::platform
