// Reading icons out of PE and .ico files: which image is chosen, and how each pixel format
// and its mask turn into RGBA.
#include "icon_fixtures.h"
#include "icons/extract.h"
#include "icons/icon_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vendelo::icons;
using namespace icon_test;

namespace {

// Fully opaque, so comparing a decoded pixel with one of these also checks its alpha.
const Rgba red { 255, 0, 0, 255 }, green { 0, 255, 0, 255 }, blue { 0, 0, 255, 255 };

// Gives nothing when the reader finds no icon. A PNG that libpng refuses also gives nothing, but
// records a failure first, so it cannot pass for a missing icon.
std::optional<Decoded> icon_of(const Bytes& file)
{
    auto png = icon_png_from_bytes(file);
    if (!png)
        return std::nullopt;
    auto decoded = decode(*png);
    EXPECT_TRUE(decoded) << "our PNG does not decode";
    return decoded;
}

// Red and green hold the position, so up to 256 x 256 no two pixels are equal and a shifted or
// flipped picture shows. Alpha varies too: (200, 128) gives 200 ^ 128 = 72.
Rgba gradient(std::uint32_t x, std::uint32_t y)
{
    return { static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 77, static_cast<std::uint8_t>(x ^ y) };
}

enum class Container { Pe32Plus,
    Pe32,
    Ico };

// Wraps the same images in each format, so one set of expectations covers both PE layouts and
// .ico.
Bytes contain(Container container, const std::vector<IconImage>& images)
{
    switch (container) {
    case Container::Pe32Plus: return pe_with_icon(images, true).bytes;
    case Container::Pe32: return pe_with_icon(images, false).bytes;
    case Container::Ico: return ico_file(images);
    }
    return {};
}

class EveryContainer : public testing::TestWithParam<Container> {};
// Becomes the suffix of each test's name; GoogleTest requires these to be unique and made of
// letters, digits or underscores.
std::string container_name(const testing::TestParamInfo<Container>& info)
{
    switch (info.param) {
    case Container::Pe32Plus: return "Pe32Plus";
    case Container::Pe32: return "Pe32";
    case Container::Ico: return "Ico";
    }
    return "";
}
INSTANTIATE_TEST_SUITE_P(Icons, EveryContainer, testing::Values(Container::Pe32Plus, Container::Pe32, Container::Ico),
    container_name);

TEST_P(EveryContainer, TheLargestImageIsChosenWhateverItsPlace)
{
    // Stands second of four, so neither first nor last place can explain the choice. Its size
    // bytes in the directory are 0, which has to count as 256 and not as the smallest.
    IconImage big { 256, 256, 32, png_file(256, 256, gradient) };
    auto icon = icon_of(contain(GetParam(), { solid_dib(green, 16), big, solid_dib(blue, 48), solid_dib(red, 32, 8) }));
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, 256u);
    ASSERT_EQ(icon->height, 256u);
    for (std::uint32_t y : { 0u, 1u, 128u, 255u })
        for (std::uint32_t x : { 0u, 7u, 200u, 255u })
            EXPECT_EQ(icon->at(x, y), gradient(x, y)) << x << "," << y;
}

// Odd widths pad every colour row and mask row to four bytes; 33 pixels also carry the
// mask into a second 32-bit word.
TEST_P(EveryContainer, EveryDepthWithItsMask)
{
    struct Case {
        std::uint16_t bits;
        std::uint32_t palette_size;
    };
    // The 8-bit palette stops at 40 of 256 colours, so the pixels are found only by using the
    // colour count in the header. At 24 and 32 bits there is no palette.
    for (auto [bits, palette_size] : { Case { 1, 2 }, Case { 4, 16 }, Case { 8, 40 }, Case { 24, 0 }, Case { 32, 0 } }) {
        DibSpec spec;
        spec.width = 33;
        spec.height = 3;
        spec.bits = bits;
        // Alpha is 0 in every colour. At 32 bits this leaves the image without any alpha of its
        // own, the case in which the mask must decide.
        auto colour_of = [](std::uint32_t i) {
            return Rgba { static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3 + 1), 0 };
        };
        for (std::uint32_t i = 0; i < palette_size; ++i)
            spec.palette.push_back(colour_of(i));
        auto index = [palette_size](std::uint32_t x, std::uint32_t y) { return (x + y) % palette_size; };
        spec.index = index;
        spec.colour = [&](std::uint32_t x, std::uint32_t y) { return colour_of(x + 5 * y); };
        // Column 32 is masked in every row, so the first bit of the second mask word matters each
        // time. The rest is a diagonal pattern that differs between neighbouring rows, which
        // exposes rows read in the wrong order.
        spec.masked = [](std::uint32_t x, std::uint32_t y) { return (x + 2 * y) % 3 == 0 || x == 32; };
        auto icon = icon_of(contain(GetParam(), { { 33, 3, bits, dib_image(spec) } }));
        ASSERT_TRUE(icon) << bits;
        ASSERT_EQ(icon->width, 33u);
        ASSERT_EQ(icon->height, 3u);
        for (std::uint32_t y = 0; y < 3; ++y) {
            for (std::uint32_t x = 0; x < 33; ++x) {
                Rgba expected = bits <= 8 ? colour_of(index(x, y)) : colour_of(x + 5 * y);
                // Transparent pixels must keep their colour; only alpha follows the mask.
                expected.a = spec.masked(x, y) ? 0 : 255;
                EXPECT_EQ(icon->at(x, y), expected) << bits << " bits at " << x << "," << y;
            }
        }
    }
}

TEST_P(EveryContainer, ThirtyTwoBitAlphaIsKeptAndTheMaskIgnored)
{
    DibSpec spec;
    spec.width = spec.height = 16;
    spec.colour = [](std::uint32_t x, std::uint32_t y) { return Rgba { 10, 20, 30, static_cast<std::uint8_t>(x * 16 + y) }; };
    // Masks every pixel, so applying it would leave nothing visible. What differs from the 32-bit
    // case of EveryDepthWithItsMask is that some stored alpha is not 0.
    spec.masked = [](std::uint32_t, std::uint32_t) { return true; };
    auto icon = icon_of(contain(GetParam(), { { 16, 16, 32, dib_image(spec) } }));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->at(0, 0), (Rgba { 10, 20, 30, 0 }));
    EXPECT_EQ(icon->at(3, 5), (Rgba { 10, 20, 30, 53 }));
    EXPECT_EQ(icon->at(15, 15), (Rgba { 10, 20, 30, 255 }));
}

// When the 256 image cannot be read the large icon stands in: the one nearest 32 x 32,
// colour bitmap only, so its mask is not applied and the picture is opaque.
TEST_P(EveryContainer, BrokenLargestImageFallsBackToTheLargeIconWithoutMask)
{
    IconImage broken { 256, 256, 32, png_file(256, 256, gradient) };
    // 100 bytes keep the PNG signature and size header, 33 bytes together, but lose the pixels.
    // The directory still lists 256 x 256, so this entry is chosen first and fails only when
    // decoded.
    broken.data.resize(100);
    DibSpec spec;
    spec.width = spec.height = 32;
    spec.bits = 4;
    spec.palette = { red, blue };
    spec.index = [](std::uint32_t x, std::uint32_t) { return x % 2; };
    // Covers columns 0 to 3, where both checked pixels lie: with the mask applied they would have
    // alpha 0.
    spec.masked = [](std::uint32_t x, std::uint32_t) { return x < 4; };
    // The 64 image is the next largest. Falling back by size would pick it and give green instead
    // of red and blue.
    auto icon = icon_of(contain(GetParam(), { solid_dib(green, 16), broken, { 32, 32, 4, dib_image(spec) }, solid_dib(green, 64) }));
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->at(0, 0), red);
    EXPECT_EQ(icon->at(1, 9), blue);
}

TEST(PickIcon, ChoosesAsTheRequestedSizeWould)
{
    auto entry = [](std::uint32_t side, std::uint16_t bits) { return IconEntry { side, side, bits, 0, 0 }; };
    struct Case {
        const char* label;
        std::vector<IconEntry> entries;
        std::size_t shell, large;
    };
    // The expected values are indexes into entries. In the row on equal distance, 16 and 48 are
    // both 16 away from 32, so depth decides: the 32-bit entry at index 2 beats the two 8-bit
    // ones, while the largest is still 48 at index 1.
    const Case cases[] = {
        { "size first, then depth", { entry(48, 8), entry(48, 32), entry(32, 32), entry(32, 4) }, 1, 2 },
        { "equal entries: the first", { entry(32, 32), entry(48, 32), entry(48, 32), entry(32, 32) }, 1, 0 },
        { "256 anywhere", { entry(16, 32), entry(256, 32), entry(40, 32) }, 1, 2 },
        { "equally far from 32: deeper, then first", { entry(16, 8), entry(48, 8), entry(16, 32) }, 1, 2 },
        { "one entry", { entry(20, 1) }, 0, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pick_icon(c.entries, IconRequest::Shell256), c.shell) << c.label;
        EXPECT_EQ(pick_icon(c.entries, IconRequest::LargeIcon), c.large) << c.label;
    }
    EXPECT_FALSE(pick_icon({}, IconRequest::Shell256));
}

TEST(PeIcons, FirstGroupInDirectoryOrderAtItsFirstLanguage)
{
    // Each wrong turn ends in another colour. The first MAINICON language points to icon 3, whose
    // first language is blue; its second language is green. The other MAINICON language leads to
    // icon 2, green, and group 1 to icon 1, red. The images passed to group_directory supply only
    // sizes, never pixels.
    std::vector<Resource> resources = {
        { 3, 1, {}, 0x409, solid_dib(red).data },
        { 3, 2, {}, 0x409, solid_dib(green).data },
        { 3, 3, {}, 0x407, solid_dib(blue).data },
        { 3, 3, {}, 0x409, solid_dib(green).data },
        { 14, 0, u"MAINICON", 0x407, group_directory({ solid_dib(red) }, 3) },
        { 14, 0, u"MAINICON", 0x409, group_directory({ solid_dib(red) }, 2) },
        { 14, 1, {}, 0x409, group_directory({ solid_dib(red) }, 1) },
    };
    auto icon = icon_of(pe_file(resources).bytes);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->at(4, 4), blue);

    // With the numbered group first, that one is used.
    std::swap(resources[4], resources[6]);
    // Group 1 now precedes MAINICON and leads to icon 1. Preferring string names would give green,
    // since MAINICON's 0x409 language now comes first.
    icon = icon_of(pe_file(resources).bytes);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->at(4, 4), red);
}

TEST(PeIcons, GroupCountBeyondItsDataReadsTheEntriesThatFit)
{
    auto pe = pe_with_icon({ solid_dib(blue) });
    // Overwrites the count in the group's six-byte header. 500 entries would need 6 + 500 * 14 =
    // 7006 bytes, while the group has 20.
    put16(pe.bytes, pe.data_at.back() + 4, 500);
    auto icon = icon_of(pe.bytes);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->at(0, 0), blue);
}

TEST(PeIcons, WithoutMaskAPalettedImageIsOpaque)
{
    DibSpec spec;
    spec.bits = 8;
    spec.palette = { red, green };
    spec.index = [](std::uint32_t x, std::uint32_t) { return x % 2; };
    // The data ends after the colour rows, at 40 + 8 + 256 = 304 bytes, although the header still
    // gives the doubled height.
    spec.with_mask = false;
    auto icon = icon_of(pe_with_icon({ { 16, 16, 8, dib_image(spec) } }).bytes);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->at(0, 3), red);
    EXPECT_EQ(icon->at(1, 3), green);
}

TEST(PeIcons, FilesWithoutAnIconGiveNothing)
{
    auto no_group = pe_file({ { 3, 1, {}, 0x409, solid_dib(red).data } });
    auto no_resources = pe_file({});
    // Even without resources pe_file writes an empty root directory, so its RVA has to be cleared
    // to make the file have none.
    put32(no_resources.bytes, no_resources.resource_entry_at, 0);
    Bytes dos_only(128, 0);
    dos_only[0] = 'M';
    dos_only[1] = 'Z';
    Bytes elf = { 0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    elf.resize(256);
    Bytes cursor = ico_file({ solid_dib(red) });
    // The low byte of the type field: 1 means icons, 2 cursors. The rest stays a readable image.
    cursor[2] = 2;
    Bytes empty_ico = { 0, 0, 1, 0, 0, 0 };
    std::string text = "just some text that is long enough to be read as headers of something....";
    const std::pair<const char*, Bytes> cases[] = {
        { "empty", {} },
        { "text", Bytes(text.begin(), text.end()) },
        { "ELF", elf },
        { "DOS program", dos_only },
        { "PE without a resource directory", no_resources.bytes },
        { "PE with icons but no group", no_group.bytes },
        { "cursor file", cursor },
        { "ico without images", empty_ico },
    };
    for (const auto& [label, bytes] : cases)
        EXPECT_FALSE(icon_png_from_bytes(bytes)) << label;
}

TEST(IconFiles, ReadsFromDiskAndRefusesWhatIsNotARegularFile)
{
    TempDir temp;
    const auto& dir = temp.path();
    auto exe = temp.write("game.exe", pe_with_icon({ solid_dib(green, 48) }).bytes);
    auto png = extract_icon_png(exe);
    ASSERT_TRUE(png);
    auto icon = decode(*png);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 48u);
    EXPECT_EQ(icon->at(47, 47), green);

    // A link to a regular file is accepted; what counts is the target.
    std::filesystem::create_symlink(exe, dir / "link.exe");
    EXPECT_TRUE(extract_icon_png(dir / "link.exe"));
    EXPECT_FALSE(extract_icon_png(dir / "missing.exe"));
    EXPECT_FALSE(extract_icon_png(dir));
    // Opening a pipe for reading normally waits for a writer, so a reader that did so would hang
    // this test rather than fail it.
    ASSERT_EQ(::mkfifo((dir / "pipe.exe").c_str(), 0600), 0);
    EXPECT_FALSE(extract_icon_png(dir / "pipe.exe")); // returns at once, no writer needed
}

} // namespace
