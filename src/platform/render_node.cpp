/*
 * Scans a folder's entry names and stops at the first match; a listing error yields false.
 */
#include "platform/render_node.h"

#include <string>
#include <system_error>

namespace vendelo::platform {

bool has_render_node(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        // A bare "renderD" is 7 characters long and does not count.
        if (name.starts_with("renderD") && name.size() > 7)
            return true;
    }
    return false;
}

} // namespace vendelo::platform
