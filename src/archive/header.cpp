/*
 * Writes and reads the fixed-size head of a .vdbox file, with both directions using the same
 * offsets. Decoding checks the length and magic first, then the version, and only then copies the
 * salt and nonce out.
 */
#include "archive/header.h"

#include <algorithm>
#include <string>

namespace vendelo::archive {

namespace {

constexpr std::array<std::uint8_t, 6> magic { 'V', 'D', 'B', 'O', 'X', '1' };
constexpr std::size_t version_at = 6;
constexpr std::size_t salt_at = 7;
constexpr std::size_t nonce_at = salt_at + salt_size;
// The fields leave no gap: the salt starts at 7, the nonce at 7 + 16 = 23, and 23 + 12 = 35 ends
// the header.
static_assert(nonce_at + nonce_size == header_size);

} // namespace

std::array<std::uint8_t, header_size> encode_header(const Header& header)
{
    std::array<std::uint8_t, header_size> out {};
    std::copy(magic.begin(), magic.end(), out.begin());
    out[version_at] = format_version;
    std::copy(header.salt.begin(), header.salt.end(), out.begin() + salt_at);
    std::copy(header.nonce.begin(), header.nonce.end(), out.begin() + nonce_at);
    return out;
}

Result<Header> decode_header(std::span<const std::uint8_t> bytes)
{
    // The length test comes first because the fixed offsets below are read without further checks.
    if (bytes.size() < header_size || !std::equal(magic.begin(), magic.end(), bytes.begin()))
        return Error("not a valid .vdbox file");
    if (bytes[version_at] != format_version)
        return Error("unsupported .vdbox version: " + std::to_string(bytes[version_at]));
    Header header;
    std::copy_n(bytes.begin() + salt_at, salt_size, header.salt.begin());
    std::copy_n(bytes.begin() + nonce_at, nonce_size, header.nonce.begin());
    return header;
}

} // namespace vendelo::archive
