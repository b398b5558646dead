#include "store/digest.h"

#include "platform/offset_file.h"
#include "util/text.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace vendelo::store {

namespace {

struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

Result<std::string> hash_file_blocking(const std::filesystem::path& path)
{
    auto file = TRY(platform::OffsetFile::open_for_read(path));
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return Error("failed to start a SHA-256 digest");
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::size_t got = TRY(file.read(buffer.data(), buffer.size()));
        if (got == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.data(), got);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return text::hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

Result<std::string> hash_file_sha256(TaskPool& pool, const std::filesystem::path& path)
{
    try {
        return pool.run_and_wait([path] { return hash_file_blocking(path); });
    } catch (const std::exception& e) {
        return Error(std::string("blocking task failed: ") + e.what());
    }
}

} // namespace vendelo::store
