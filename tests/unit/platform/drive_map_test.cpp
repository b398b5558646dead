// The drive map: parsing, mapping drive-letter texts to host paths and back.
#include "platform/drive_map.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

namespace vendelo::platform {
namespace {

TEST(DriveMap, ParsesAndMaps)
{
    DriveMap map = parse_drive_map("C=/srv/c;d:=/srv/d/;x=relative;;E=/");
    EXPECT_EQ(map.size(), 3u);
    struct Case {
        const char* text;
        std::optional<std::string> host;
    } cases[] = {
        { "C:\\Games\\x.exe", "/srv/c/Games/x.exe" },
        { "c:/games", "/srv/c/games" },
        { "C:", "/srv/c/" },
        { "C:\\", "/srv/c/" },
        { "D:\\a", "/srv/d/a" },
        { "E:\\a", "/a" },
        { "Z:\\a", std::nullopt },
        { "X:\\a", std::nullopt },
        { "/already/host", "/already/host" },
        { "rel\\path", "rel/path" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_host_path(c.text, map), c.host) << c.text;
    EXPECT_EQ(to_drive_path("/srv/c/Games/x.exe", map), "C:\\Games\\x.exe");
    EXPECT_EQ(to_drive_path("/srv/cc/x", map), std::nullopt);
}

// Wine's own folder names against the letter case programs write into the registry.
TEST(DriveMap, LetterCaseDoesNotCountBelowADrive)
{
    test::TempEnv env;
    const std::filesystem::path c = env.root() / "prefix/drive_c";
    for (const char* folder : { "Program Files (x86)/Steam/steamapps", "Games/Foo", "Mixed/b", "mixed/a", "MIXED/c" })
        std::filesystem::create_directories(c / folder);
    test::TempEnv::write(c / "Games/Foo/Game.exe");
    DriveMap map = parse_drive_map("C=" + c.string());
    struct Case {
        const char* text;
        const char* host; // below the drive's folder
    } cases[] = {
        { "c:/program files (x86)/steam", "/Program Files (x86)/Steam" },
        { "C:\\games\\foo\\", "/Games/Foo/" },
        { "C:\\GAMES\\FOO\\game.EXE", "/Games/Foo/Game.exe" },
        { "C:\\Games\\Foo", "/Games/Foo" },
        { "C:\\mixed\\A", "/mixed/a" }, // the exact name wins over an earlier one
        { "C:\\mIxEd\\b", "/MIXED/b" }, // else the least name in byte order, even where the rest is missing
        { "C:\\games\\gone\\foo", "/Games/gone/foo" }, // the rest of a missing path stays as written
        { "C:\\games\\foo\\game.exe\\x", "/Games/Foo/Game.exe/x" },
        { "C:\\games\\.\\FOO\\..\\foo", "/Games/./Foo/../Foo" },
        { "C:\\games\\f*", "/Games/f*" },
    };
    for (const auto& c_ : cases)
        EXPECT_EQ(to_host_path(c_.text, map), c.string() + c_.host) << c_.text;
    EXPECT_EQ(to_host_path((c / "games").string(), map), (c / "games").string()) << "a host path is not looked up";
}

TEST(DriveMap, WinePrefixByDefault)
{
    test::TempEnv env;
    env.unset("VENDELO_DRIVE_MAP");
    EXPECT_TRUE(current_drive_map().empty()) << "no ~/.wine/drive_c";
    std::filesystem::create_directories(env.root() / "home/.wine/drive_c");
    EXPECT_EQ(current_drive_map().at('C'), (env.root() / "home/.wine/drive_c").string());
    std::filesystem::create_directories(env.root() / "prefix/drive_c");
    env.set("WINEPREFIX", (env.root() / "prefix").string());
    EXPECT_EQ(current_drive_map().at('C'), (env.root() / "prefix/drive_c").string());
    env.set("VENDELO_DRIVE_MAP", "");
    EXPECT_TRUE(current_drive_map().empty()) << "an empty map maps nothing";
}

} // namespace
} // namespace vendelo::platform
