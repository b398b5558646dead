// The chunk plan of a ranged download and its resume state beside the partial file:
// a compact JSON array of the finished chunk indices, ascending ("[0,1,2,5]").
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

namespace vendelo::store {

struct Chunk {
    std::uint64_t index = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0; // inclusive
    std::uint64_t length() const { return end - start + 1; }
};

// Chunks of `chunk_size` bytes covering `total` bytes; only the last may be shorter.
std::vector<Chunk> plan_chunks(std::uint64_t total, std::uint64_t chunk_size);

// The finished chunks; a missing or malformed file is an empty set.
std::set<std::uint64_t> load_part_state(const std::filesystem::path& path);
// Replaces the file whole through a temporary beside it, so a crash leaves the old
// state or the new one; a failure is ignored (the chunks are fetched again next time).
void save_part_state(const std::filesystem::path& path, const std::set<std::uint64_t>& done);

} // namespace vendelo::store
