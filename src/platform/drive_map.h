// The drive map: Windows drive-letter paths ("C:\Games\x.exe", "c:/games") name
// folders on this machine through VENDELO_DRIVE_MAP ("C=/path;D=/path"). Without
// the variable, C: is the Wine prefix's drive_c ($WINEPREFIX or ~/.wine) when it
// exists. A drive that is not mapped does not exist. Read anew on every call.
// Below a drive's folder, letter case does not count, as on Windows and under Wine;
// the folders that takes are listed anew too, unless a FolderListingScope on the
// calling thread keeps them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vendelo::platform {

// Upper-case drive letter -> host folder.
using DriveMap = std::map<char, std::string>;

DriveMap current_drive_map();
DriveMap parse_drive_map(std::string_view setting);

// The host form of a path text: "\" becomes "/", and a leading "X:" is replaced
// by the drive's folder. Nothing when the text names an unmapped drive. Below the
// drive's folder, a component that does not exist with its exact case is the least
// name (byte order) in its folder equal to it without regard to ASCII case; from the
// first component with no such name on, the text stays as written. A text without a
// drive letter is not looked up.
std::optional<std::string> to_host_path(std::string_view text, const DriveMap&);
std::optional<std::string> to_host_path(std::string_view text);
// The same without looking at the disk (the letter case as written): for keys that are
// compared without regard to case anyway.
std::optional<std::string> to_host_path_as_written(std::string_view text, const DriveMap&);
// The host path when something is there (links followed), else nothing: the mapping and
// the check in one, so a path found without regard to case is not looked up twice.
std::optional<std::string> existing_host_path(std::string_view text, const DriveMap&);

// A drive-letter text through the drive map (as written when its drive is not mapped);
// any other text is already a host path and stays as it is.
std::string host_form(std::string_view text);

struct FolderListings;

// While one lives on a thread, each folder that a letter-case lookup there needs is listed
// once and its listing kept, so work that looks up thousands of paths at one moment (a
// library load, a scan) lists each folder once instead of once a path. Nested scopes use
// the outermost one's listings.
class FolderListingScope {
public:
    FolderListingScope();
    ~FolderListingScope();
    FolderListingScope(const FolderListingScope&) = delete;
    FolderListingScope& operator=(const FolderListingScope&) = delete;

private:
    std::unique_ptr<FolderListings> m_listings;
};

// The drive-letter form of a host path under a mapped drive ("/srv/c/Games" -> "C:\Games"), if any.
std::optional<std::string> to_drive_path(std::string_view host_path, const DriveMap&);

} // namespace vendelo::platform
