/*
 * Hashes a password to hex text and compares it with the manifest's.
 */
#include "installer/password.h"

#include "crypto/sha256.h"
#include "util/text.h"

namespace vendelo::installer {

Result<std::string> sha256_hex(std::string_view bytes)
{
    return text::hex_lower(TRY(crypto::sha256(bytes)));
}

Result<bool> password_matches(std::string_view password, std::string_view manifest_hash)
{
    std::string computed = TRY(sha256_hex(password));
    // Keeps manifest_hash[i] in range below.
    if (computed.size() != manifest_hash.size())
        return false;
    unsigned char difference = 0;
    // Differing bits accumulate without an early exit: 'a' against 'b' leaves 3.
    for (size_t i = 0; i < computed.size(); ++i)
        difference |= static_cast<unsigned char>(computed[i] ^ manifest_hash[i]);
    return difference == 0;
}

} // namespace vendelo::installer
