// The cryptography of .vdbox files: Argon2id key derivation, AES-256-GCM in
// one streamed pass, random bytes from the system. CryptoHooks lets tests and
// fuzzers fix the random draws or swap the (deliberately slow) derivation, and
// tests reach the moment plaintext lies on disk.
#pragma once

#include "util/result.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace vendelo::archive {

constexpr std::size_t key_size = 32;
constexpr std::size_t salt_size = 16;
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;

using Tag = std::array<std::uint8_t, tag_size>;

// A derived key; wiped when it goes away.
struct Key {
    std::array<std::uint8_t, key_size> bytes {};
    Key() = default;
    Key(const Key&) = default;
    Key& operator=(const Key&) = default;
    ~Key();
};

// Argon2id v0x13, 19456 KiB, 2 passes, 1 lane, over the password's bytes and
// the salt. Error: libargon2's own text.
Result<Key> derive_key(std::string_view password, std::span<const std::uint8_t, salt_size> salt);

// Fills `out` from the system's CSPRNG.
Status system_random(std::span<std::uint8_t> out);

struct CryptoHooks {
    std::function<Status(std::span<std::uint8_t>)> random = system_random;
    std::function<Result<Key>(std::string_view, std::span<const std::uint8_t, salt_size>)> derive = derive_key;
    // Called while a private temporary holds plaintext: packing, once the whole zip
    // is written and before it is sealed; opening, once the first block is
    // decrypted and before the tag is checked.
    std::function<void()> plaintext_written;
    // False: private temporaries take the path of a file system without O_TMPFILE.
    bool tmpfile = true;
};

// One AES-256-GCM message with empty associated data, fed in pieces of any
// size; input and output may be the same buffer.
class Gcm {
public:
    enum class Direction { Encrypt,
        Decrypt };
    static Result<Gcm> start(Direction direction, const Key& key, std::span<const std::uint8_t, nonce_size> nonce);

    Gcm(Gcm&&) noexcept;
    Gcm& operator=(Gcm&&) noexcept;
    ~Gcm();

    // `out` must be as long as `in`.
    Status update(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    // Encryption: the tag of the whole message.
    Result<Tag> finish_encrypt();
    // Decryption: checks `tag` in constant time; fails on a mismatch.
    Status finish_decrypt(const Tag& tag);

private:
    struct State;
    explicit Gcm(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace vendelo::archive
