/*
 * Wraps one OpenSSL digest context per object: start creates it, update feeds it, finish reads the
 * result and the destructor frees it.
 */
#include "crypto/sha256.h"

namespace vendelo::crypto {

Result<Sha256> Sha256::start()
{
    const Libcrypto* lib = TRY(load_libcrypto());
    EVP_MD_CTX* context = lib->md_ctx_new();
    if (!context || lib->digest_init(context, lib->sha256(), nullptr) != 1) {
        // EVP_MD_CTX_free accepts null, so this also covers a failed allocation.
        lib->md_ctx_free(context);
        return Error("failed to start a SHA-256 digest");
    }
    return Sha256(lib, context);
}

Sha256::~Sha256()
{
    // Null after a move, so only the last owner frees.
    if (m_context)
        m_lib->md_ctx_free(m_context);
}

void Sha256::update(const void* data, std::size_t size) { m_lib->digest_update(m_context, data, size); }

std::string Sha256::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Sets length to 32, less than the buffer holds.
    m_lib->digest_final(m_context, digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

Result<std::string> sha256(std::string_view bytes)
{
    auto digest = TRY(Sha256::start());
    digest.update(bytes.data(), bytes.size());
    return digest.finish();
}

} // namespace vendelo::crypto
