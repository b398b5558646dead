// Whether this machine has a GPU the web engine can draw with: a DRM render node
// (/dev/dri/renderD*). Without one the engine's GPU drawing runs in software and
// keeps its textures and caches in ordinary memory.
#pragma once

#include <filesystem>

namespace vendelo::platform {

// `folder` is /dev/dri on a real machine; a folder that cannot be listed has none.
bool has_render_node(const std::filesystem::path& folder = "/dev/dri");

} // namespace vendelo::platform
