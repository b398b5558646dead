// Whether this process has a library mapped: for the cases that check a library is loaded
// by its first use, not at start.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace vendelo::test {

// `name_part` as it appears in a mapped file's path, e.g. "/libcurl.so".
inline bool library_mapped(std::string_view name_part)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name_part) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace vendelo::test
