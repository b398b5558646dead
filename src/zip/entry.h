// One central-directory record, as the archive states it (sizes already
// widened from ZIP64 extra fields where present).
#pragma once

#include <cstdint>
#include <string>

namespace vendelo::zip {

enum class Method : std::uint16_t {
    Stored = 0,
    Deflate = 8,
    Zstandard = 93,
};

struct Entry {
    std::string name; // raw stored bytes (UTF-8 for our archives), separators untouched
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint32_t crc32 = 0;
    std::uint16_t method = 0; // raw method number; see Method
    std::uint16_t flags = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint16_t version_made_by = 0;
    std::uint32_t external_attributes = 0;

    // A folder entry: the name ends with "/" or "\".
    bool is_directory() const
    {
        return !name.empty() && (name.back() == '/' || name.back() == '\\');
    }
    bool is_encrypted() const { return (flags & 0x0001) != 0; }
};

} // namespace vendelo::zip
