// The scripts the shell injects at document start into the top frame of each window. The
// page's script defines window.vendelo (docs/bridge.md) for pages of the app's own origin
// only. The message handler is registered in a script world of its own (bridge_world), where
// only the relay runs, in the top frame alone: a frame cannot post to it, even one handed the
// token. Plain text, no GTK; the shell adds both to each window's content manager.
#pragma once

#include <optional>
#include <string>

namespace vendelo {

// `site_url` becomes window.vendelo.siteUrl, `preset_json` (a JSON object of texts, from
// VENDELO_UI_PRESET) window.vendelo.preset and `bucket_url` (the public bucket's origin, where
// shared art lies) window.vendelo.bucketUrl; each is left out when absent.
std::string bridge_script(const std::string& token, const std::string& label, const std::optional<std::string>& site_url,
    const std::optional<std::string>& preset_json, const std::optional<std::string>& bucket_url = std::nullopt);

inline constexpr const char* bridge_world = "vendelo-bridge";

// The relay, for bridge_world: it passes the page script's calls to the handler and its
// replies back, as events on the top document.
std::string bridge_relay_script();

} // namespace vendelo
