// The desktop route over a fixture icon theme and desktop entries: what the chain writes
// for programs with an entry, scripts, ELF programs, folders, and files the theme has no
// icon for. Builds only with the desktop stack.
#include "icon_fixtures.h"
#include "icons/extract.h"
#include "platform/desktop_icon.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vendelo::icons;
using namespace icon_test;
namespace fs = std::filesystem;

namespace {

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes svg_square(const char* fill)
{
    return text(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\">"
                            "<rect width=\"128\" height=\"128\" fill=\"")
        + fill + "\"/></svg>\n");
}

const Rgba red { 255, 0, 0, 255 }, blue { 0, 0, 255, 255 }, green { 0, 255, 0, 255 }, yellow { 255, 255, 0, 255 },
    magenta { 255, 0, 255, 255 };

class DesktopIconRoute : public testing::Test {
protected:
    void SetUp() override
    {
        fs::path theme = data() / "icons/hicolor";
        temp.write((theme / "index.theme").string(),
            text("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,512x512/places,scalable/mimetypes\n\n"
                 "[48x48/apps]\nSize=48\nType=Fixed\n\n[512x512/places]\nSize=512\nType=Fixed\n\n"
                 "[scalable/mimetypes]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n"));
        temp.write((theme / "48x48/apps/fixture-app.png").string(), png_file(48, 48, red));
        temp.write((theme / "512x512/places/inode-directory.png").string(), png_file(512, 512, blue));
        temp.write((theme / "scalable/mimetypes/application-x-executable.svg").string(), svg_square("#00ff00"));
        temp.write((theme / "scalable/mimetypes/text-x-script.svg").string(), svg_square("#ffff00"));
        temp.write("art/wide.png", png_file(600, 300, magenta));

        program("fixture-prog", "fixture-app");
        program("wide-prog", (temp.path() / "art/wide.png").string());
        program("lost-prog", "no-such-icon");
        script("run.sh");
        fs::create_directories(temp.path() / "Game");
        temp.write("notes.txt", text("plain words\n"));
    }

    fs::path data() const { return temp.path() / "data"; }

    fs::path script(const std::string& name)
    {
        auto path = temp.write(name, text("#!/bin/sh\nexit 0\n"));
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // A script in bin/ and the entry that runs it with that Icon.
    void program(const std::string& name, const std::string& icon)
    {
        auto path = script("bin/" + name);
        temp.write((data() / "applications" / (name + ".desktop")).string(),
            text("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + path.string() + " %U\nIcon=" + icon + "\n"));
    }

    TempDir temp;
};

TEST_F(DesktopIconRoute, WritesWhatTheDesktopShowsAsRgbaPng)
{
    struct Case {
        const char* what;
        fs::path path;
        std::uint32_t width, height;
        Rgba colour;
    };
    const std::vector<Case> cases = {
        { "the entry's icon, at its own size", temp.path() / "bin/fixture-prog", 48, 48, red },
        { "an entry's image file, scaled down", temp.path() / "bin/wide-prog", 256, 128, magenta },
        { "an entry whose icon is missing: the script's", temp.path() / "bin/lost-prog", 256, 256, yellow },
        { "a script", temp.path() / "run.sh", 256, 256, yellow },
        { "an ELF program", fs::read_symlink("/proc/self/exe"), 256, 256, green },
        { "a folder, scaled down", temp.path() / "Game", 256, 256, blue },
    };
    auto extract = item_icon_extractor(vendelo::platform::make_theme_icons({ data() }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto png = extract(c.path);
        ASSERT_TRUE(png);
        ASSERT_GT(png->size(), 26u);
        EXPECT_EQ((*png)[24], 8) << "bit depth";
        EXPECT_EQ((*png)[25], 6) << "colour type";
        auto icon = decode(*png);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->width, c.width);
        EXPECT_EQ(icon->height, c.height);
        EXPECT_EQ(icon->at(c.width / 2, c.height / 2), c.colour);
    }
}

TEST_F(DesktopIconRoute, NothingWhereTheThemeHasNoIcon)
{
    auto desktop = vendelo::platform::make_theme_icons({ data() });
    EXPECT_FALSE(desktop->icon_for(temp.path() / "notes.txt")) << "no text icon in the theme";
    EXPECT_FALSE(desktop->icon_for(temp.path() / "missing")) << "nothing at the path";
    // Without the theme, nothing has an icon.
    auto bare = vendelo::platform::make_theme_icons({ temp.path() / "empty" });
    EXPECT_FALSE(bare->icon_for(temp.path() / "Game"));
    EXPECT_FALSE(bare->icon_for(temp.path() / "bin/fixture-prog"));
}

} // namespace
