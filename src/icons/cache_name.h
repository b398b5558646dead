// Names of icon cache files: "<id part>-<hash8>.png", one file-name component whatever the id holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vendelo::icons {

// The 64-bit SipHash-1-3 of the path's bytes followed by 0xFF.
std::uint64_t path_hash(std::string_view path_text);

// The upper 32 bits of path_hash as eight lower-case hexadecimal digits.
std::string path_hash8(std::string_view path_text);

// The id with path separators, the drive colon, the other characters Windows refuses in
// file names (* ? " < > |) and control characters each replaced by '_'.
std::string id_file_part(std::string_view id);

std::string cache_file_name(std::string_view id, std::string_view path_text);

} // namespace vendelo::icons
