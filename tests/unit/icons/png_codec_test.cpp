// Bitmap to PNG: BGRA in, RGBA out, 8-bit colour type 6, and the rule that a bitmap whose
// alpha bytes are all 0 has no alpha.
#include "icon_fixtures.h"
#include "icons/png_codec.h"

#include <gtest/gtest.h>

using namespace vendelo::icons;
using namespace icon_test;

namespace {

// The channel values all differ, so swapping any two of them changes the decoded pixel.
Bitmap two_by_one(std::uint8_t alpha_left, std::uint8_t alpha_right)
{
    // Left pixel blue 10, green 20, red 30; right pixel blue 200, green 100, red 50.
    return { 2, 1, { 10, 20, 30, alpha_left, 200, 100, 50, alpha_right } };
}

TEST(BitmapToPng, ChannelsAndAlphaRule)
{
    struct Case {
        const char* label;
        Bitmap bitmap;
        Rgba left, right;
    };
    // The rule looks at the whole bitmap, not at one pixel: with alphas 0 and 0 both pixels become
    // 255, but a single 7 on the right is enough to keep the left one at 0.
    const Case cases[] = {
        { "every alpha 0: opaque", two_by_one(0, 0), { 30, 20, 10, 255 }, { 50, 100, 200, 255 } },
        { "one alpha 7: kept, the other stays 0", two_by_one(0, 7), { 30, 20, 10, 0 }, { 50, 100, 200, 7 } },
        { "straight alpha", two_by_one(255, 128), { 30, 20, 10, 255 }, { 50, 100, 200, 128 } },
    };
    for (const auto& c : cases) {
        auto png = bitmap_to_png(c.bitmap);
        ASSERT_TRUE(png) << c.label;
        ASSERT_GE(png->size(), 26u);
        EXPECT_EQ((*png)[24], 8) << c.label << ": bit depth";
        EXPECT_EQ((*png)[25], 6) << c.label << ": colour type";
        auto decoded = decode(*png);
        ASSERT_TRUE(decoded) << c.label;
        EXPECT_EQ(decoded->width, 2u);
        EXPECT_EQ(decoded->height, 1u);
        EXPECT_EQ(decoded->at(0, 0), c.left) << c.label;
        EXPECT_EQ(decoded->at(1, 0), c.right) << c.label;
    }
}

TEST(BitmapToPng, EmptyOrInconsistentBitmapGivesNothing)
{
    EXPECT_FALSE(bitmap_to_png({ 0, 0, {} }));
    EXPECT_FALSE(bitmap_to_png({ 0, 1, {} }));
    // 2 x 2 pixels at 4 bytes each need 16 bytes; 12 is one pixel short.
    EXPECT_FALSE(bitmap_to_png({ 2, 2, std::vector<std::uint8_t>(12) }));
    // The size is 2^34 bytes, but in 32-bit arithmetic 0x40000000 * 4 wraps to 0, and a wrapped
    // size would seem to fit in these 16 bytes.
    EXPECT_FALSE(bitmap_to_png({ 0x40000000u, 4, std::vector<std::uint8_t>(16) }));
}

// The pair pins the limit from both sides: 1025 is refused and 1024 still accepted. The accepted
// image also shows the channel order, as RGBA 1, 2, 3, 4 has to come back with 3 first and 4 last.
TEST(DecodePng, RefusesImagesOverTheSideLimitBeforeDecoding)
{
    auto wide = png_file(1025, 1, Rgba { 1, 2, 3, 4 });
    EXPECT_FALSE(decode_png(wide));
    auto fits = decode_png(png_file(1024, 1, Rgba { 1, 2, 3, 4 }));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->bgra[0], 3); // blue first
    EXPECT_EQ(fits->bgra[3], 4);
}

} // namespace
