#include "app/grants.h"

namespace vendelo {

bool is_shell_operation(std::string_view name) { return name.substr(0, 7) == "plugin:"; }

bool operation_granted(std::string_view label, std::string_view operation)
{
    // Window `main`: queries of its state, minimize/maximize/close/drag, dialogs, the
    // app's version. Window `installer`: closing and dragging its window, dialogs.
    // Showing and focusing are not granted to either page.
    static constexpr std::string_view main_ops[] = {
        "plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|is_maximized",
        "plugin:window|close", "plugin:window|start_dragging", "plugin:dialog|open", "plugin:dialog|save",
        "plugin:app|version",
    };
    static constexpr std::string_view installer_ops[] = {
        "plugin:window|close", "plugin:window|start_dragging", "plugin:dialog|open", "plugin:dialog|save",
    };
    if (label == "main") {
        for (auto op : main_ops) {
            if (op == operation)
                return true;
        }
    } else if (label == "installer") {
        for (auto op : installer_ops) {
            if (op == operation)
                return true;
        }
    }
    return false;
}

} // namespace vendelo
