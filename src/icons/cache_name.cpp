/*
 * Joins an id made fit for a file name with a hash of the path text, so that one id used with
 * different paths normally gets different names.
 */
#include "icons/cache_name.h"

#include "icons/sip_hash.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace vendelo::icons {

std::uint64_t path_hash(std::string_view path_text)
{
    std::vector<std::uint8_t> bytes(path_text.begin(), path_text.end());
    bytes.push_back(0xff);
    return sip_hash_1_3(bytes);
}

std::string path_hash8(std::string_view path_text)
{
    // Eight digits and the closing NUL; an upper half of 0x2a gives "0000002a".
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(path_hash(path_text) >> 32));
    return digits;
}

std::string id_file_part(std::string_view id)
{
    std::string part(id);
    for (char& c : part) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    }
    return part;
}

std::string cache_file_name(std::string_view id, std::string_view path_text)
{
    return id_file_part(id) + "-" + path_hash8(path_text) + ".png";
}

} // namespace vendelo::icons
