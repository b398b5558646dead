// The page's operations on its own window that need nothing but the window: its state,
// title, theme, sizes and positions, monitors, the pointer, minimizing and maximizing;
// and where its web view sits. Sizes and positions are physical pixels, as
// {"width","height"} and {"x","y"}; a monitor is {name, position, size, scaleFactor}.
// Main thread only.
#pragma once

#include "util/json.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace vendelo::gtk {

// Nothing for an operation ("plugin:window|<op>") this module does not carry out.
std::optional<Result<Json>> window_operation(GtkWindow* window, std::string_view op, const Json& args);

// "plugin:webview|webview_position" and "plugin:webview|webview_size"; nothing otherwise.
std::optional<Result<Json>> webview_geometry(WebKitWebView* view, std::string_view op);

} // namespace vendelo::gtk
