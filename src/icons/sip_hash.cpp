/*
 * Hashes a byte span to 64 bits with SipHash, using one mixing round for each 8-byte word and
 * three to finish.
 */
#include "icons/sip_hash.h"

#include <bit>

namespace vendelo::icons {

namespace {

struct State {
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;

    void round()
    {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void compress(std::uint64_t block)
    {
        v3 ^= block;
        round();
        v0 ^= block;
    }
};

// The byte order is the same on every machine: 01 02 gives 0x0201. The count must not exceed 8, or
// the shift would pass the width of the value.
std::uint64_t load_le(const std::uint8_t* bytes, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

} // namespace

std::uint64_t sip_hash_1_3(std::span<const std::uint8_t> bytes)
{
    State state;
    std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t at = 0; at < whole; at += 8)
        state.compress(load_le(bytes.data() + at, 8));
    // At most 7 bytes remain, so the top byte is free for the length modulo 256: 10 input bytes
    // leave two here with 10 on top, and 16 leave the length alone.
    std::uint64_t last = load_le(bytes.data() + whole, bytes.size() - whole);
    last |= static_cast<std::uint64_t>(bytes.size() & 0xff) << 56;
    state.compress(last);
    state.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i)
        state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

} // namespace vendelo::icons
