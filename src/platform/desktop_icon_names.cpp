// Which icon names stand for a kind of file: the same in builds with and without the
// desktop stack.
#include "platform/desktop_icon.h"

#include <array>

namespace vendelo::platform {

bool is_generic_type_icon(std::string_view name)
{
    // An image file named by path is judged by its own name.
    if (auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    for (std::string_view extension : { ".png", ".svg", ".xpm" }) {
        if (name.size() > extension.size() && name.ends_with(extension))
            name.remove_suffix(extension.size());
    }
    if (name.ends_with("-symbolic"))
        name.remove_suffix(std::string_view("-symbolic").size());

    constexpr std::array<std::string_view, 8> stand_ins { "unknown", "executable", "empty", "folder", "user-home",
        "user-desktop", "user-trash", "gtk-file" };
    for (auto stand_in : stand_ins) {
        if (name == stand_in)
            return true;
    }
    // Content types name their icons "<media type>-<subtype>"; folder kinds "folder-<what>".
    constexpr std::array<std::string_view, 14> prefixes { "application-", "audio-", "font-", "image-", "inode-",
        "message-", "model-", "multipart-", "text-", "video-", "x-office-", "folder-", "gnome-fs-", "gnome-mime-" };
    for (auto prefix : prefixes) {
        if (name.size() > prefix.size() && name.starts_with(prefix))
            return true;
    }
    return false;
}

} // namespace vendelo::platform
