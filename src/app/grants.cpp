#include "app/grants.h"

#include "util/text.h"

#include <string>

namespace vendelo {

namespace {

struct Grant {
    std::string_view operation;
    bool main;
    bool installer;
};

constexpr Grant grants[] = {
    // The application's name, identifier and version, and the shell's own version.
    { "plugin:app|name", true, false },
    { "plugin:app|identifier", true, false },
    { "plugin:app|version", true, false },
    { "plugin:app|shell_version", true, false },
    // Emitting events, to every window or to one.
    { "plugin:event|emit", true, true },
    { "plugin:event|emit_to", true, true },
    // Images: made from bytes or from a path; their pixels and size.
    { "plugin:image|new", true, true },
    { "plugin:image|from_bytes", true, true },
    { "plugin:image|from_path", true, true },
    { "plugin:image|rgba", true, true },
    { "plugin:image|size", true, true },
    // Paths.
    { "plugin:path|resolve_directory", true, true },
    { "plugin:path|resolve", true, true },
    { "plugin:path|normalize", true, true },
    { "plugin:path|join", true, true },
    { "plugin:path|dirname", true, true },
    { "plugin:path|extname", true, true },
    { "plugin:path|basename", true, true },
    { "plugin:path|is_absolute", true, true },
    // Resources.
    { "plugin:resources|close", true, false },
    // Web views: listing them, their position and size, the developer tools; a new
    // window only from `main`.
    { "plugin:webview|get_all_webviews", true, true },
    { "plugin:webview|webview_position", true, true },
    { "plugin:webview|webview_size", true, true },
    { "plugin:webview|toggle_devtools", true, true },
    { "plugin:webview|create_webview_window", true, false },
    // Window queries: `main` only.
    { "plugin:window|get_all_windows", true, false },
    { "plugin:window|title", true, false },
    { "plugin:window|theme", true, false },
    { "plugin:window|scale_factor", true, false },
    { "plugin:window|inner_position", true, false },
    { "plugin:window|outer_position", true, false },
    { "plugin:window|inner_size", true, false },
    { "plugin:window|outer_size", true, false },
    { "plugin:window|is_fullscreen", true, false },
    { "plugin:window|is_minimized", true, false },
    { "plugin:window|is_maximized", true, false },
    { "plugin:window|is_focused", true, false },
    { "plugin:window|is_decorated", true, false },
    { "plugin:window|is_resizable", true, false },
    { "plugin:window|is_maximizable", true, false },
    { "plugin:window|is_minimizable", true, false },
    { "plugin:window|is_closable", true, false },
    { "plugin:window|is_visible", true, false },
    { "plugin:window|current_monitor", true, false },
    { "plugin:window|primary_monitor", true, false },
    { "plugin:window|monitor_from_point", true, false },
    { "plugin:window|available_monitors", true, false },
    { "plugin:window|cursor_position", true, false },
    // Window changes: closing and dragging for both, the rest for `main`. Showing and
    // focusing are granted to neither page.
    { "plugin:window|minimize", true, false },
    { "plugin:window|maximize", true, false },
    { "plugin:window|unmaximize", true, false },
    { "plugin:window|toggle_maximize", true, false },
    { "plugin:window|close", true, true },
    { "plugin:window|start_dragging", true, true },
    { "plugin:window|show", false, false },
    { "plugin:window|set_focus", false, false },
    // Native dialogs.
    { "plugin:dialog|message", true, true },
    { "plugin:dialog|open", true, true },
    { "plugin:dialog|save", true, true },
    // The file system: granted, but its allowed paths are none.
    { "plugin:fs|mkdir", true, false },
    { "plugin:fs|exists", true, false },
    { "plugin:fs|read_dir", true, false },
    { "plugin:fs|read_file", true, false },
    { "plugin:fs|read_text_file", true, false },
    { "plugin:fs|read_text_file_lines", true, false },
    // The opener (mailto, tel, http and https addresses; a file shown in its folder) and
    // the shell's open.
    { "plugin:opener|open_url", true, false },
    { "plugin:opener|reveal_item_in_dir", true, false },
    { "plugin:shell|open", true, false },
};

// Menus and the tray: the shell's default operations, all of them, to `main` only.
constexpr std::string_view main_facilities[] = { "plugin:menu|", "plugin:tray|" };

} // namespace

bool is_shell_operation(std::string_view name) { return name.substr(0, 7) == "plugin:"; }

bool operation_granted(std::string_view label, std::string_view operation)
{
    bool main = label == "main";
    if (!main && label != "installer")
        return false;
    for (const auto& grant : grants) {
        if (grant.operation == operation)
            return main ? grant.main : grant.installer;
    }
    if (main) {
        for (auto facility : main_facilities) {
            if (operation.size() > facility.size() && operation.substr(0, facility.size()) == facility)
                return true;
        }
    }
    return false;
}

bool opener_takes(std::string_view address)
{
    auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    for (char c : address) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    }
    std::string scheme = text::to_ascii_lower(address.substr(0, colon));
    return scheme == "mailto" || scheme == "tel" || scheme == "http" || scheme == "https";
}

} // namespace vendelo
