// Little-endian field access for the zip module's own use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vendelo::zip::detail {

// Built from single bytes, so neither the pointer's alignment nor the host's byte order matters.
// The caller must have checked that two bytes are readable; 50 4B gives 0x4B50.
inline std::uint16_t load16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load32(const std::uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as a promoted int, p[3] << 24 could reach
    // the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t load64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(load32(p)) | (static_cast<std::uint64_t>(load32(p + 4)) << 32);
}

inline void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Lowest byte first, the order load32 expects: 0x04034b50 is appended as 50 4B 03 04.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}
inline void put64(std::vector<std::uint8_t>& out, std::uint64_t v)
{
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// CRC-32 over any length (zlib takes 32-bit lengths).
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> data);

// The C library's text for the last failed stream operation.
std::string last_system_error(const char* fallback);

constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t end_record_signature = 0x06054b50;
constexpr std::uint32_t zip64_end_record_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint16_t zip64_extra_id = 0x0001;

// These sizes cover the fixed part of a record only. Names, extra fields and comments come after
// it, and their lengths must be added to find the next record.
constexpr std::size_t local_header_size = 30;
constexpr std::size_t central_header_size = 46;
constexpr std::size_t end_record_size = 22;
constexpr std::size_t zip64_end_record_size = 56;
constexpr std::size_t zip64_locator_size = 20;

} // namespace vendelo::zip::detail
