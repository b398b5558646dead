// The script injected at document start into the top frame of each window: it defines
// window.vendelo (docs/bridge.md) for pages of the app's own origin only.
#pragma once

#include <string>

namespace vendelo::gtk {

std::string bridge_script(const std::string& token, const std::string& label, const std::string& site_url);

} // namespace vendelo::gtk
