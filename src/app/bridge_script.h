// The script the shell injects at document start into the top frame of each window: it
// defines window.vendelo (docs/bridge.md) for pages of the app's own origin only. Plain
// text, no GTK; the shell adds it to each window's content manager.
#pragma once

#include <optional>
#include <string>

namespace vendelo {

// `site_url` becomes window.vendelo.siteUrl, `preset_json` (a JSON object of texts, from
// VENDELO_UI_PRESET) window.vendelo.preset and `bucket_url` (the public bucket's origin, where
// shared art lies) window.vendelo.bucketUrl; each is left out when absent.
std::string bridge_script(const std::string& token, const std::string& label, const std::optional<std::string>& site_url,
    const std::optional<std::string>& preset_json, const std::optional<std::string>& bucket_url = std::nullopt);

} // namespace vendelo
