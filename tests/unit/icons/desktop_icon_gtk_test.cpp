// The desktop route over a fixture icon theme and desktop entries: what the chain writes
// for programs whose entry names their own icon, and that folders, scripts and programs
// without one, entries naming a generic type icon and files the theme has no icon for
// get none. Builds only with the desktop stack.
#include "icon_fixtures.h"
#include "icons/extract.h"
#include "platform/desktop_icon.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vendelo::icons;
using namespace icon_test;
namespace fs = std::filesystem;

namespace {

// Takes the whole string by its length, so NUL bytes inside it are kept, which the ELF header
// below needs.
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

// Each icon expected in an answer has its own colour, so one pixel tells which file was used.
const Rgba red { 255, 0, 0, 255 }, blue { 0, 0, 255, 255 }, green { 0, 255, 0, 255 }, yellow { 255, 255, 0, 255 },
    magenta { 255, 0, 255, 255 };

// Builds a data folder with a theme and desktop entries, and next to it the programs they run. The
// tests hand data() to the code under test and ask about those programs.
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
        // The generic icons are really in the theme. When a test gets nothing for them, it is
        // because they were refused and not because the lookup found no file.
        temp.write((theme / "scalable/mimetypes/application-x-executable.svg").string(), svg_square("#00ff00"));
        temp.write((theme / "scalable/mimetypes/text-x-script.svg").string(), svg_square("#ffff00"));
        // What any content type falls back to, so a route that asks for the file's type finds one.
        temp.write((theme / "scalable/mimetypes/application-x-generic.svg").string(), svg_square("#ffff00"));
        temp.write((theme / "scalable/mimetypes/text-x-generic.svg").string(), svg_square("#ffff00"));
        temp.write((theme / "48x48/apps/fixture-elf.png").string(), png_file(48, 48, green));
        // Outside the theme, so it is reached only through the absolute path in wide-prog's Icon
        // line. Its 600 x 300 pixels must come out as 256 x 128.
        temp.write("art/wide.png", png_file(600, 300, magenta));

        program("fixture-prog", "fixture-app");
        program("wide-prog", (temp.path() / "art/wide.png").string());
        program("lost-prog", "no-such-icon");
        program("generic-prog", "application-x-executable");
        program("script-prog", "text-x-script.svg");
        program("folder-prog", "inode-directory");
        // The running test binary serves as a real ELF program. The link is resolved because the
        // entry needs the actual path.
        entry("elf", fs::read_symlink("/proc/self/exe"), "fixture-elf");
        // Has no desktop entry, unlike the scripts made by program().
        script("run.sh");
        // A bare 64-byte ELF header: 7 identifying bytes and 57 zeros. The literal is split after
        // \x7f because the E that follows is a hex digit and would be read as part of the escape.
        auto elf = temp.write("bin/elf-prog", text(std::string("\x7f"
                                                               "ELF\x02\x01\x01",
                                                       7)
                                                  + std::string(57, '\0')));
        fs::permissions(elf, fs::perms::owner_all);
        fs::create_directories(temp.path() / "Game");
        temp.write("notes.txt", text("plain words\n"));
    }

    // Ends the environment while temp still exists. Members are destroyed in reverse order, so
    // without this temp, declared after env, would go first.
    void TearDown() override { env.reset(); }

    fs::path data() const { return temp.path() / "data"; }

    // The file gets execute permission for its owner, so that it counts as a program and not just
    // as text.
    fs::path script(const std::string& name)
    {
        auto path = temp.write(name, text("#!/bin/sh\nexit 0\n"));
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // A script in bin/ and the entry that runs it with that Icon.
    void program(const std::string& name, const std::string& icon) { entry(name, script("bin/" + name), icon); }
    // The icon goes into the entry as given: a theme name, a file name with its extension, or an
    // absolute path. The entry is tied to its program only by the path in Exec.
    void entry(const std::string& name, const fs::path& runs, const std::string& icon)
    {
        temp.write((data() / "applications" / (name + ".desktop")).string(),
            text("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + runs.string() + " %U\nIcon=" + icon + "\n"));
    }

    // The session's folders too, in case anything looks past the given data folder; only
    // the system's MIME database stays in view, which the image loaders sniff files with.
    std::unique_ptr<vendelo::test::TempEnv> env = [] {
        // Runs while the fixture is being constructed, before temp and SetUp, so everything after
        // it already sees the replaced environment.
        auto made = std::make_unique<vendelo::test::TempEnv>();
        fs::create_directories(made->root() / "share");
        fs::create_directory_symlink("/usr/share/mime", made->root() / "share/mime");
        made->set("XDG_DATA_DIRS", (made->root() / "share").string());
        return made;
    }();
    TempDir temp;
};

// Covers the size, the pixel format and the choice of icon together. A 48 x 48 icon keeps its
// size, while the larger image is reduced with its proportions kept.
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
        { "an ELF program whose entry names its own icon", fs::read_symlink("/proc/self/exe"), 48, 48, green },
    };
    auto extract = item_icon_extractor(vendelo::platform::make_theme_icons({ data() }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto png = extract(c.path);
        ASSERT_TRUE(png);
        // The bytes checked next follow the 8-byte signature, the chunk's 8-byte length and type,
        // and 4 bytes each of width and height: 8 + 8 + 8 = 24. Colour type 6 is RGB with alpha.
        ASSERT_GT(png->size(), 26u);
        EXPECT_EQ((*png)[24], 8) << "bit depth";
        EXPECT_EQ((*png)[25], 6) << "colour type";
        auto icon = decode(*png);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->width, c.width);
        EXPECT_EQ(icon->height, c.height);
        // The centre pixel is away from the edges, where scaling could blend colours.
        EXPECT_EQ(icon->at(c.width / 2, c.height / 2), c.colour);
    }
}

// A generic picture of a file type is no icon of the program: the card shows the name.
TEST_F(DesktopIconRoute, NothingForWhatHasNoIconOfItsOwn)
{
    const std::pair<const char*, fs::path> cases[] = {
        { "a folder", temp.path() / "Game" },
        { "a shell script without an entry", temp.path() / "run.sh" },
        { "an ELF program without an entry", temp.path() / "bin/elf-prog" },
        { "an entry naming a generic program icon", temp.path() / "bin/generic-prog" },
        { "an entry naming a generic script icon file", temp.path() / "bin/script-prog" },
        { "an entry naming the folder icon", temp.path() / "bin/folder-prog" },
        { "an entry whose icon the theme lacks", temp.path() / "bin/lost-prog" },
    };
    // The same extractor setup as in the test that does find icons, so an empty answer comes from
    // the path asked about.
    auto extract = item_icon_extractor(vendelo::platform::make_theme_icons({ data() }));
    for (const auto& [what, path] : cases)
        EXPECT_FALSE(extract(path)) << what;
}

// Checks the decision by name alone; none of these icons has to exist.
TEST(GenericTypeIcon, NamesOfKindsOfFilesAreGenericProgramsOwnAreNot)
{
    using vendelo::platform::is_generic_type_icon;
    // The last few show that a -symbolic ending, a file extension and a leading folder do not hide
    // a generic name.
    for (const char* name : { "application-x-executable", "application-x-shellscript", "text-x-script", "text-x-generic",
             "image-png", "inode-directory", "folder", "folder-games", "user-home", "x-office-document", "unknown",
             "executable", "application-x-executable-symbolic", "text-x-script.svg",
             "/usr/share/icons/hicolor/48x48/mimetypes/application-x-executable.png" })
        EXPECT_TRUE(is_generic_type_icon(name)) << name;
    // Near misses: folderol has no hyphen after folder, text- has nothing after it,
    // applications-games is not application-, and in /opt/folder/racer.png only the directory is
    // called folder.
    for (const char* name : { "fixture-app", "org.example.Racer", "steam", "applications-games", "folderol", "text-",
             "/opt/game/icon.png", "/opt/folder/racer.png" })
        EXPECT_FALSE(is_generic_type_icon(name)) << name;
}

TEST_F(DesktopIconRoute, NothingWhereTheThemeHasNoIcon)
{
    // Asks the theme object itself, so the answer does not depend on what the extractor adds
    // around it.
    auto desktop = vendelo::platform::make_theme_icons({ data() });
    EXPECT_FALSE(desktop->icon_for(temp.path() / "notes.txt")) << "a text file, no program";
    EXPECT_FALSE(desktop->icon_for(temp.path() / "missing")) << "nothing at the path";
    // Without the theme, nothing has an icon.
    auto bare = vendelo::platform::make_theme_icons({ temp.path() / "empty" });
    // No data folder exists at this path. fixture-prog gets nothing either, because its entry is
    // under data(), which this object was not given.
    EXPECT_FALSE(bare->icon_for(temp.path() / "Game"));
    EXPECT_FALSE(bare->icon_for(temp.path() / "bin/fixture-prog"));
}

} // namespace
