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
