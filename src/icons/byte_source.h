// Bounded reads from a file or from memory: every read names its offset and length and
// gets all of those bytes or nothing, so a parser can never step outside its input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vendelo::icons {

using Bytes = std::vector<std::uint8_t>;

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;

    // The `length` bytes at `offset`, or nothing when any of them lies outside or the read fails.
    std::optional<Bytes> read(std::uint64_t offset, std::uint64_t length) const;

    // A regular file (links followed); nothing for anything else or when it cannot be opened.
    static std::unique_ptr<ByteSource> open_file(const std::filesystem::path& path);
    // A view of memory the caller keeps alive.
    static std::unique_ptr<ByteSource> over_memory(std::span<const std::uint8_t> bytes);

protected:
    virtual bool read_exactly(std::uint64_t offset, std::uint8_t* out, std::size_t length) const = 0;
};

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace vendelo::icons
