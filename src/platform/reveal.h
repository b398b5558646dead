// Shows a file in the desktop's file manager with the file selected: D-Bus
// org.freedesktop.FileManager1.ShowItems (through gdbus), else xdg-open of the
// containing folder. Never waits for the file manager.
#pragma once

#include "util/result.h"

#include <string>
#include <string_view>

namespace vendelo::platform {

// "file://" followed by the absolute path, every byte outside the unreserved set and "/" percent-encoded.
std::string file_uri(std::string_view path);

// Fails with the system's text only when neither program can be started.
Status reveal_in_file_manager(std::string_view path);

} // namespace vendelo::platform
