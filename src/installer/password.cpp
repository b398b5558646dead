#include "installer/password.h"

#include "util/text.h"

#include <openssl/evp.h>

namespace vendelo::installer {

std::string sha256_hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return text::hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

bool password_matches(std::string_view password, std::string_view manifest_hash)
{
    std::string computed = sha256_hex(password);
    if (computed.size() != manifest_hash.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < computed.size(); ++i)
        difference |= static_cast<unsigned char>(computed[i] ^ manifest_hash[i]);
    return difference == 0;
}

} // namespace vendelo::installer
