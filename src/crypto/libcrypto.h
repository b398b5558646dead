// OpenSSL's libcrypto, loaded by its first use rather than linked. Linked, it is mapped
// and relocated before `main` in every start of the window (about 1.4 MiB of its pages
// stay resident), which needs it only to sign in, check a download, gate a package's
// password, or pack and open archives.
#pragma once

#include "util/result.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vendelo::crypto {

// The entry points Vendelo calls, resolved from the loaded library.
struct Libcrypto {
    decltype(&::EVP_sha256) sha256;
    decltype(&::EVP_MD_CTX_new) md_ctx_new;
    decltype(&::EVP_MD_CTX_free) md_ctx_free;
    decltype(&::EVP_DigestInit_ex) digest_init;
    decltype(&::EVP_DigestUpdate) digest_update;
    decltype(&::EVP_DigestFinal_ex) digest_final;
    decltype(&::EVP_aes_256_gcm) aes_256_gcm;
    decltype(&::EVP_CIPHER_CTX_new) cipher_ctx_new;
    decltype(&::EVP_CIPHER_CTX_free) cipher_ctx_free;
    decltype(&::EVP_CIPHER_CTX_ctrl) cipher_ctx_ctrl;
    decltype(&::EVP_CipherInit_ex) cipher_init;
    decltype(&::EVP_CipherUpdate) cipher_update;
    decltype(&::EVP_CipherFinal_ex) cipher_final;
    decltype(&::RAND_bytes) rand_bytes;
};

// Loads libcrypto once per process (thread-safe); later calls return the same table, or
// the same error: "cannot load libcrypto: <reason>".
Result<const Libcrypto*> load_libcrypto();

} // namespace vendelo::crypto
