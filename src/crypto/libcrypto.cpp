/*
 * Fills one process-wide table with OpenSSL function pointers on first use, so that callers go
 * through the table and need no linked symbols.
 */
#include "crypto/libcrypto.h"

#include "util/shared_library.h"

namespace vendelo::crypto {

namespace {

// The library's stable ABI name (OpenSSL 3), as its development link points to it.
constexpr const char* libcrypto_soname = "libcrypto.so.3";

Result<const Libcrypto*> open_libcrypto()
{
    // Static because callers keep the returned pointer after this function ends.
    static Libcrypto library;
    auto handle = TRY(SharedLibrary::open(libcrypto_soname, "libcrypto"));
    Libcrypto& l = library;
    // The chain stops at the first name that does not resolve, and a partly filled table is then
    // never returned.
    bool resolved = handle.resolve("EVP_sha256", l.sha256) && handle.resolve("EVP_MD_CTX_new", l.md_ctx_new)
        && handle.resolve("EVP_MD_CTX_free", l.md_ctx_free) && handle.resolve("EVP_DigestInit_ex", l.digest_init)
        && handle.resolve("EVP_DigestUpdate", l.digest_update) && handle.resolve("EVP_DigestFinal_ex", l.digest_final)
        && handle.resolve("EVP_aes_256_gcm", l.aes_256_gcm) && handle.resolve("EVP_CIPHER_CTX_new", l.cipher_ctx_new)
        && handle.resolve("EVP_CIPHER_CTX_free", l.cipher_ctx_free) && handle.resolve("EVP_CIPHER_CTX_ctrl", l.cipher_ctx_ctrl)
        && handle.resolve("EVP_CipherInit_ex", l.cipher_init) && handle.resolve("EVP_CipherUpdate", l.cipher_update)
        && handle.resolve("EVP_CipherFinal_ex", l.cipher_final) && handle.resolve("RAND_bytes", l.rand_bytes);
    if (!resolved)
        return handle.missing_entry_point();
    return &library;
}

} // namespace

// The table is written without a lock in open_libcrypto, so loading must go through load_once
// here.
Result<const Libcrypto*> load_libcrypto() { return load_once<Libcrypto, open_libcrypto>(); }

} // namespace vendelo::crypto
