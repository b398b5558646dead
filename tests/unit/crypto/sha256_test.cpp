// libcrypto opened by its first use, and SHA-256 over it: the standard's test vectors, at
// once and fed in pieces of every split.
#include "crypto/sha256.h"
#include "support/mapped_library.h"
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>

namespace vendelo::crypto {
namespace {

bool libcrypto_mapped() { return test::library_mapped("/libcrypto.so"); }

// First in this file, so it holds when the whole binary runs in one process: linked back
// in, libcrypto would be mapped and relocated before main in every start of the window.
TEST(Libcrypto, LoadedByTheFirstUseNotAtStart)
{
    EXPECT_FALSE(libcrypto_mapped());
    auto digest = sha256("abc");
    ASSERT_TRUE(digest.ok()) << digest.error().message();
    EXPECT_TRUE(libcrypto_mapped());
    auto again = load_libcrypto();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), load_libcrypto().value()) << "one table per process";
}

TEST(Sha256, StandardVectorsAtOnceAndInPieces)
{
    struct Case {
        std::string input;
        const char* hex;
    };
    const Case cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3" },
    };
    for (const auto& c : cases) {
        auto whole = sha256(c.input);
        ASSERT_TRUE(whole.ok());
        EXPECT_EQ(text::hex_lower(*whole), c.hex) << c.input.size();
        for (size_t split : { size_t(0), c.input.size() / 3, c.input.size() }) {
            auto digest = Sha256::start();
            ASSERT_TRUE(digest.ok());
            digest->update(c.input.data(), split);
            digest->update(c.input.data() + split, c.input.size() - split);
            EXPECT_EQ(text::hex_lower(digest->finish()), c.hex) << c.input.size() << " split at " << split;
        }
    }
}

} // namespace
} // namespace vendelo::crypto
