// The drive map: Windows drive-letter paths ("C:\Games\x.exe", "c:/games") name
// folders on this machine through VENDELO_DRIVE_MAP ("C=/path;D=/path"). Without
// the variable, C: is the Wine prefix's drive_c ($WINEPREFIX or ~/.wine) when it
// exists. A drive that is not mapped does not exist. Read anew on every call.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vendelo::platform {

// Upper-case drive letter -> host folder.
using DriveMap = std::map<char, std::string>;

DriveMap current_drive_map();
DriveMap parse_drive_map(std::string_view setting);

// The host form of a path text: "\" becomes "/", and a leading "X:" is replaced
// by the drive's folder. Nothing when the text names an unmapped drive.
std::optional<std::string> to_host_path(std::string_view text, const DriveMap&);
std::optional<std::string> to_host_path(std::string_view text);

// The drive-letter form of a host path under a mapped drive ("/srv/c/Games" -> "C:\Games"), if any.
std::optional<std::string> to_drive_path(std::string_view host_path, const DriveMap&);

} // namespace vendelo::platform
