// The 35-byte head of a .vdbox file: "VDBOX1", the version byte 1, the
// Argon2id salt and the AES-GCM nonce. The ciphertext of the zip follows,
// then the 16-byte tag; nothing else.
#pragma once

#include "archive/crypto.h"
#include "util/result.h"

#include <array>
#include <cstdint>
#include <span>

namespace vendelo::archive {

constexpr std::size_t header_size = 35;
constexpr std::uint8_t format_version = 1;
// The longest zip that is sealed, and the longest ciphertext (without its
// tag) that is opened.
constexpr std::uint64_t max_plaintext_size = std::uint64_t { 1 } << 36;
constexpr std::uint64_t max_ciphertext_size = max_plaintext_size + 16;

struct Header {
    std::array<std::uint8_t, salt_size> salt {};
    std::array<std::uint8_t, nonce_size> nonce {};
};

std::array<std::uint8_t, header_size> encode_header(const Header& header);

// `bytes` is the start of the file (at most header_size bytes are looked at).
// Errors: "not a valid .vdbox file" (short or wrong magic), "unsupported
// .vdbox version: <n>".
Result<Header> decode_header(std::span<const std::uint8_t> bytes);

} // namespace vendelo::archive
