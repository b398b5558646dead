/*
 * Feeds a file through a running SHA-256 piece by piece, on the calling thread or as a pool task
 * whose result the caller waits for.
 */
#include "store/digest.h"

#include "crypto/sha256.h"
#include "platform/offset_file.h"
#include "util/text.h"

#include <vector>

namespace vendelo::store {

Result<std::string> hash_file_blocking(const std::filesystem::path& path)
{
    auto file = TRY(platform::OffsetFile::open_for_read(path));
    auto digest = TRY(crypto::Sha256::start());
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::size_t got = TRY(file.read(buffer.data(), buffer.size()));
        // A read of zero bytes is the end of the file, so an empty file gives the digest of no
        // input.
        if (got == 0)
            break;
        digest.update(buffer.data(), got);
    }
    return text::hex_lower(digest.finish());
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
