// The extractor extract_exe_icon uses: the PE/ICO reader first, the desktop's icon for
// everything the reader cannot read, both as 8-bit RGBA PNG.
#include "icon_fixtures.h"
#include "icons/icon_cache.h"
#include "platform/desktop_icon.h"

#include <gtest/gtest.h>

using namespace vendelo::icons;
using namespace icon_test;
namespace fs = std::filesystem;
using vendelo::platform::DesktopIcons;
using vendelo::platform::RgbaImage;

namespace {

// Stands in for the desktop's icon lookup: each call records its path in asked before giving back
// the preset answer, so a test can tell "not consulted" from "consulted and had nothing". An
// answer left unset means no icon.
struct FakeDesktop final : DesktopIcons {
    std::optional<RgbaImage> answer;
    std::vector<fs::path> asked;
    std::optional<RgbaImage> icon_for(const fs::path& path) override
    {
        asked.push_back(path);
        return answer;
    }
};

// Two pixels, opaque red and half-transparent blue, so a channel mix-up shows.
RgbaImage red_and_blue()
{
    return { 2, 1, { 255, 0, 0, 255, 0, 0, 255, 128 } };
}

// Offsets follow from the PNG layout: 8 signature bytes, 4 of chunk length, 4 of chunk type, then
// width and height at 4 bytes each, which puts bit depth at 24 and colour type at 25. Colour type
// 6 is RGBA.
void expect_rgba8(const Bytes& png)
{
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], 6) << "colour type";
}

TEST(ItemIcon, TheReaderAnswersForPeFilesWithoutAskingTheDesktop)
{
    TempDir temp;
    auto desktop = std::make_shared<FakeDesktop>();
    // The desktop's picture is 2 pixels wide and the file's is 48, so the width alone tells which
    // source answered.
    desktop->answer = red_and_blue();
    auto exe = temp.write("app.exe", pe_with_icon({ solid_dib({ 0, 255, 0, 255 }, 48) }).bytes);
    auto png = item_icon_extractor(desktop)(exe);
    ASSERT_TRUE(png);
    auto icon = decode(*png);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 48u);
    EXPECT_EQ(icon->at(0, 0), (Rgba { 0, 255, 0, 255 }));
    EXPECT_TRUE(desktop->asked.empty());
}

// A folder, as the cache sees it: written once, 8-bit RGBA, pixels as the desktop gave them.
TEST(ItemIcon, AnythingElseGetsTheDesktopIconWrittenInTheCache)
{
    TempDir temp;
    auto desktop = std::make_shared<FakeDesktop>();
    desktop->answer = red_and_blue();
    fs::path folder = temp.path() / "Game";
    fs::create_directories(folder);
    auto answer = cached_exe_icon(temp.path() / "custom", "game", folder.string(), item_icon_extractor(desktop));
    ASSERT_TRUE(answer.ok());
    ASSERT_TRUE(*answer);
    // Comparing the whole list also proves that the desktop was asked exactly once.
    EXPECT_EQ(desktop->asked, std::vector<fs::path> { folder });
    Bytes png = read_file(**answer);
    expect_rgba8(png);
    auto icon = decode(png);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 2u);
    EXPECT_EQ(icon->at(0, 0), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(icon->at(1, 0), (Rgba { 0, 0, 255, 128 }));
}

TEST(ItemIcon, NothingWhenNeitherTheReaderNorTheDesktopHasAnIcon)
{
    TempDir temp;
    auto script = temp.write("run.sh", { '#', '!' });
    struct Case {
        const char* what;
        std::shared_ptr<FakeDesktop> desktop;
        std::optional<RgbaImage> answer;
    };
    // A fake starts without an answer, so the loop copies each case's answer into it; the first
    // case has no desktop to copy into. The third claims 2 x 2 pixels, which takes 16 bytes, and
    // brings 5.
    const std::vector<Case> cases = {
        { "no desktop route", nullptr, std::nullopt },
        { "the theme has no icon", std::make_shared<FakeDesktop>(), std::nullopt },
        { "pixels short of the size", std::make_shared<FakeDesktop>(), RgbaImage { 2, 2, { 255, 0, 0, 255, 0 } } },
        { "an empty image", std::make_shared<FakeDesktop>(), RgbaImage {} },
    };
    for (const auto& c : cases) {
        if (c.desktop)
            c.desktop->answer = c.answer;
        EXPECT_FALSE(item_icon_extractor(c.desktop)(script)) << c.what;
    }
}

} // namespace
