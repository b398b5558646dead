/*
 * Derives a key from a password, draws random bytes, and runs AES-256-GCM over data fed in pieces,
 * through a libcrypto function table got from load_libcrypto. A Gcm is started with a key and
 * nonce, updated any number of times, then finished once by the call that matches its direction.
 * Its State owns the cipher context and frees it on every path, failed starts included. A nonce
 * must not be used twice with the same key, which GCM does not survive.
 */
#include "archive/crypto.h"

#include "crypto/libcrypto.h"

#include <argon2.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace vendelo::archive {

namespace {

// The file header stores the salt but not these costs, so changing one derives a different key and
// existing files no longer open.
constexpr std::uint32_t argon2_passes = 2;
constexpr std::uint32_t argon2_memory_kib = 19456;
constexpr std::uint32_t argon2_lanes = 1;
// EVP lengths are ints.
constexpr std::size_t evp_step = 1u << 30;

} // namespace

Key::~Key()
{
    // Not optimised away, unlike a plain fill of memory about to be freed.
    explicit_bzero(bytes.data(), bytes.size());
}

Result<Key> derive_key(std::string_view password, std::span<const std::uint8_t, salt_size> salt)
{
    Key key;
    // The null encoded buffer asks for the raw key bytes alone, without Argon2's printable hash
    // string.
    int rc = argon2_hash(argon2_passes, argon2_memory_kib, argon2_lanes, password.data(), password.size(), salt.data(),
        salt.size(), key.bytes.data(), key.bytes.size(), nullptr, 0, Argon2_id, ARGON2_VERSION_13);
    if (rc != ARGON2_OK)
        return Error(argon2_error_message(rc));
    return key;
}

Status system_random(std::span<std::uint8_t> out)
{
    const crypto::Libcrypto* lib = TRY(crypto::load_libcrypto());
    for (std::size_t done = 0; done < out.size();) {
        // The length goes to the library as an int, so a longer request is filled in several
        // draws. On an error, `out` may be partly filled.
        auto n = std::min<std::size_t>(out.size() - done, INT_MAX);
        if (lib->rand_bytes(out.data() + done, static_cast<int>(n)) != 1)
            return Error("no random bytes available");
        done += n;
    }
    return {};
}

struct Gcm::State {
    const crypto::Libcrypto* lib = nullptr;
    EVP_CIPHER_CTX* context = nullptr;
    Direction direction = Direction::Encrypt;
    ~State()
    {
        if (context)
            lib->cipher_ctx_free(context);
    }
};

// The moves and the destructor are defined here because unique_ptr needs the complete State to
// delete it. A moved-from Gcm holds no State and must not be used.
Gcm::Gcm(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Gcm::Gcm(Gcm&&) noexcept = default;
Gcm& Gcm::operator=(Gcm&&) noexcept = default;
Gcm::~Gcm() = default;

Result<Gcm> Gcm::start(Direction direction, const Key& key, std::span<const std::uint8_t, nonce_size> nonce)
{
    const crypto::Libcrypto* lib = TRY(crypto::load_libcrypto());
    auto state = std::make_unique<State>();
    state->lib = lib;
    state->direction = direction;
    state->context = lib->cipher_ctx_new();
    if (!state->context)
        return Error("cannot start AES-GCM");
    // The order matters: the cipher is chosen first, then the nonce length, and the key and nonce
    // come last, since the length has to be known before the nonce is read.
    int enc = direction == Direction::Encrypt ? 1 : 0;
    // The default IV length of GCM is the 96 bits used here.
    if (lib->cipher_init(state->context, lib->aes_256_gcm(), nullptr, nullptr, nullptr, enc) != 1
        || lib->cipher_ctx_ctrl(state->context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_size), nullptr) != 1
        || lib->cipher_init(state->context, nullptr, nullptr, key.bytes.data(), nonce.data(), enc) != 1)
        return Error("cannot start AES-GCM");
    return Gcm(std::move(state));
}

Status Gcm::update(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    if (out.size() < in.size())
        return Error("AES-GCM output too short");
    for (std::size_t done = 0; done < in.size();) {
        // An input of 2.5 GiB takes three calls, of 1, 1 and 0.5 GiB. GCM works as a stream, so
        // each call must give back as many bytes as it took. When decrypting, these bytes are
        // unauthenticated until finish_decrypt succeeds.
        auto n = std::min(evp_step, in.size() - done);
        int written = 0;
        if (m_state->lib->cipher_update(m_state->context, out.data() + done, &written, in.data() + done, static_cast<int>(n)) != 1
            || static_cast<std::size_t>(written) != n)
            return Error("AES-GCM failed");
        done += n;
    }
    return {};
}

Result<Tag> Gcm::finish_encrypt()
{
    int written = 0;
    std::uint8_t tail[EVP_MAX_BLOCK_LENGTH];
    Tag tag {};
    // The tag can be read only after the final call, which has no bytes left to write; `tail` is
    // there because the call wants a buffer.
    if (m_state->direction != Direction::Encrypt || m_state->lib->cipher_final(m_state->context, tail, &written) != 1
        || written != 0
        || m_state->lib->cipher_ctx_ctrl(m_state->context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_size), tag.data()) != 1)
        return Error("AES-GCM failed");
    return tag;
}

Status Gcm::finish_decrypt(const Tag& tag)
{
    int written = 0;
    std::uint8_t tail[EVP_MAX_BLOCK_LENGTH];
    Tag expected = tag; // the control call takes a non-const pointer
    // The tag has to be set before the final call, as that is where it is compared. A wrong key,
    // altered data and use in the wrong direction all give the same error.
    if (m_state->direction != Direction::Decrypt
        || m_state->lib->cipher_ctx_ctrl(m_state->context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_size), expected.data()) != 1
        || m_state->lib->cipher_final(m_state->context, tail, &written) != 1 || written != 0)
        return Error("authentication failed");
    return {};
}

} // namespace vendelo::archive
