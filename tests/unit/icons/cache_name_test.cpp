// Cache file names: SipHash-1-3 over the path text and 0xFF, and ids reduced to one name.
#include "icons/cache_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

using namespace vendelo::icons;

namespace {

TEST(CacheName, PathHashMatchesTheKnownVectors)
{
    struct Case {
        const char* path;
        std::uint64_t hash;
    };
    const Case cases[] = {
        { "", 0x30406ea523c53defULL },
        { "C:\\Games\\Foo\\foo.exe", 0xb463e371243a74ddULL },
        { "c:\\games\\foo\\foo.exe", 0xe72cd9fa6224f2ccULL },
        { "C:/Games/Foo/foo.exe", 0x1fda9cba24d97ed7ULL },
        { "C:\\Program Files\\Riot Games\\VALORANT\\live\\VALORANT.exe", 0x37e9247b6ef340caULL },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_hash(c.path), c.hash) << c.path;
        char expected[9];
        std::snprintf(expected, sizeof expected, "%08x", static_cast<unsigned>(c.hash >> 32));
        EXPECT_EQ(path_hash8(c.path), expected) << c.path;
    }
    EXPECT_EQ(cache_file_name("valorant", "C:\\Program Files\\Riot Games\\VALORANT\\live\\VALORANT.exe"),
        "valorant-37e9247b.png");
}

// Every tail length of the last block, a multi-byte UTF-8 path and an input longer than
// 255 bytes (only the length's low byte enters the last block). The values come from a
// separate SipHash-1-3 implementation with zero keys.
TEST(CacheName, PathHashAtEveryTailLength)
{
    const std::pair<std::string, std::uint64_t> cases[] = {
        { "0", 0xfc6647014fb554e5ULL },
        { "01", 0xfeb1fdde74b8c8ecULL },
        { "012", 0x9ec937f6301349eaULL },
        { "0123", 0xa2ac2dbeb0cf80e4ULL },
        { "01234", 0xd8c42706cb713c73ULL },
        { "012345", 0x6e484d505bd4e675ULL },
        { "0123456", 0x73aba660808c83e2ULL },
        { "01234567", 0x5afa6202e1213f4dULL },
        { "012345678", 0x4ac3a8f2cb7e217aULL },
        { "0123456789abcdef", 0x3cdd3ee8e7c8d0cbULL },
        { "0123456789abcdefg", 0xf05ad6944b328100ULL },
        { "C:\\Spiele\\Gr\xc3\xb6\xc3\x9f"
          "e\\\xc3\xbc.exe",
            0x6ee37b2a4e5763f0ULL },
        { std::string(300, 'x'), 0x16967186a6f732faULL },
    };
    for (const auto& [text, hash] : cases)
        EXPECT_EQ(path_hash(text), hash) << text;
}

TEST(CacheName, IdBecomesOneFileNameComponent)
{
    struct Case {
        std::string id;
        std::string part;
    };
    const Case cases[] = {
        { "valorant", "valorant" },
        { "a\\b:c", "a_b_c" },
        { "../up/../x", ".._up_.._x" },
        { "C:\\Games\\x.exe", "C__Games_x.exe" },
        { "*?\"<>|", "______" },
        { std::string("tab\tnl\nnul") + '\0' + "\x1f", "tab_nl_nul__" },
        { "caf\xc3\xa9 & spa ce", "caf\xc3\xa9 & spa ce" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(id_file_part(c.id), c.part) << c.id;
    EXPECT_EQ(cache_file_name("a\\b:c", ""), "a_b_c-30406ea5.png");
}

} // namespace
