// SHA-256 over libcrypto, of a text at once or fed in pieces. Digests are the 32 raw bytes.
#pragma once

#include "crypto/libcrypto.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vendelo::crypto {

class Sha256 {
public:
    // Errors: "cannot load libcrypto: <reason>", "failed to start a SHA-256 digest".
    static Result<Sha256> start();

    Sha256(Sha256&& other) noexcept : m_lib(other.m_lib), m_context(other.m_context) { other.m_context = nullptr; }
    Sha256& operator=(Sha256&&) = delete;
    Sha256(const Sha256&) = delete;
    ~Sha256();

    void update(const void* data, std::size_t size);
    // The digest of everything fed; the object is spent.
    std::string finish();

private:
    Sha256(const Libcrypto* lib, EVP_MD_CTX* context) : m_lib(lib), m_context(context) {}

    const Libcrypto* m_lib;
    EVP_MD_CTX* m_context;
};

Result<std::string> sha256(std::string_view bytes);

} // namespace vendelo::crypto
