// The file protocol's scope: the page may read only files whose canonical path (every
// symbolic link resolved) lies inside one of four folders, compared by whole path
// components:
//   <LocalAppData>/Quorvane/Vendelo/custom              (the custom folder)
//   <RoamingAppData>/com.quorvane.vendelo/custom         (configuration and roaming data)
//   <LocalAppData>/com.quorvane.vendelo/custom           (local data)
#pragma once

#include "core/app.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo {

class FileScope {
public:
    explicit FileScope(std::vector<std::filesystem::path> roots);
    static FileScope for_app(const AppFolders& folders);

    // The canonical path of an existing regular file inside the scope, or nothing.
    std::optional<std::filesystem::path> resolve(const std::filesystem::path& requested) const;

    // From the URL path of vendelo-asset://localhost/<percent-encoded path>.
    std::optional<std::filesystem::path> resolve_url_path(std::string_view encoded) const;

private:
    std::vector<std::filesystem::path> m_roots;
};

// One byte range of a file of `size` bytes, from a Range header ("bytes=a-b", "bytes=a-",
// "bytes=-n"). Nothing for a header we do not serve (several ranges, another unit);
// `satisfiable` false for a range outside the file (answered 416).
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0; // inclusive
    bool satisfiable = true;
};
std::optional<ByteRange> parse_range_header(std::string_view header, std::uint64_t size);

// Content type by file extension (case-insensitive); application/octet-stream otherwise.
std::string content_type_for(const std::filesystem::path& path);

} // namespace vendelo
