/*
 * Pins percent_encode to exact texts, and percent_decode to undoing them or giving an empty result
 * for input it refuses.
 */
#include "util/percent_coding.h"

#include <gtest/gtest.h>

namespace vendelo {
namespace {

TEST(PercentEncode, Table)
{
    EXPECT_EQ(percent_encode("C:\\My Games\\a+b~.vdpkg"), "C%3A%5CMy%20Games%5Ca%2Bb~.vdpkg");
    EXPECT_EQ(percent_encode("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(percent_encode("-._~AZaz09"), "-._~AZaz09");
    EXPECT_EQ(percent_encode("/:?#&="), "%2F%3A%3F%23%26%3D");
    EXPECT_EQ(percent_encode(""), "");
}

TEST(PercentDecode, UndoesTheEncodingAndRefusesMalformedOrNul)
{
    const std::string text = "my game!\xC3\xA9 --uninstall-self";
    EXPECT_EQ(percent_decode(percent_encode(text)), text);
    EXPECT_EQ(percent_decode("a%2fb%2F+c"), "a/b/+c");
    // The last view needs its length of 3: made from the literal alone it would end at the NUL and
    // hold just "a", which is well formed.
    const std::string_view refused[] = { "%", "%4", "%G1", "a%00b", std::string_view("a\0b", 3) };
    for (auto text : refused)
        EXPECT_FALSE(percent_decode(text)) << text;
}

} // namespace
} // namespace vendelo
