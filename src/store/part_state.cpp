/*
 * Plans a download's chunks and keeps the set of finished chunk indices on disk. The saved indices
 * mean something only against a plan made with the same total and chunk size, because the file
 * holds neither.
 */
#include "store/part_state.h"

#include "platform/atomic_file.h"
#include "util/json.h"

#include <fstream>
#include <iterator>
#include <string>

namespace vendelo::store {

std::vector<Chunk> plan_chunks(std::uint64_t total, std::uint64_t chunk_size)
{
    std::vector<Chunk> chunks;
    // Ends are inclusive: total 10 and chunk_size 4 give 0-3, 4-7 and 8-9, and total 0 gives no
    // chunks. chunk_size must be above zero, since start advances by it.
    for (std::uint64_t start = 0, index = 0; start < total; start += chunk_size, ++index)
        chunks.push_back(Chunk { index, start, std::min(start + chunk_size - 1, total - 1) });
    return chunks;
}

std::set<std::uint64_t> load_part_state(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_array())
        return {};
    std::set<std::uint64_t> done;
    for (const auto& element : parsed) {
        // One bad element drops the whole set: [0,-1] loads as empty.
        if (!element.is_number_unsigned())
            return {};
        done.insert(element.get<std::uint64_t>());
    }
    return done;
}

void save_part_state(const std::filesystem::path& path, const std::set<std::uint64_t>& done)
{
    std::string text = "[";
    for (auto index : done) {
        if (text.size() > 1)
            text += ',';
        text += std::to_string(index);
    }
    text += ']';
    // Replaced whole, so a crash never leaves it empty or cut.
    (void)platform::replace_file(path, text);
}

} // namespace vendelo::store
