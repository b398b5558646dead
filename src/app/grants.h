// Which of the shell's own operations the page in each window may call. The app's
// commands are not in this table: they run for every page of the app's origin.
#pragma once

#include <string_view>

namespace vendelo {

// Operation names as the injected script sends them: "plugin:window|minimize",
// "plugin:window|toggle_maximize", "plugin:window|is_maximized", "plugin:window|close",
// "plugin:window|start_dragging", "plugin:window|show", "plugin:window|set_focus",
// "plugin:dialog|open", "plugin:dialog|save", "plugin:app|version". (The page has no
// message dialog, so none is offered.)
bool is_shell_operation(std::string_view name);

bool operation_granted(std::string_view window_label, std::string_view operation);

} // namespace vendelo
