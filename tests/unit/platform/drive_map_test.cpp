// The drive map: parsing, mapping drive-letter texts to host paths and back.
#include "platform/drive_map.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vendelo::platform {
namespace {

TEST(DriveMap, ParsesAndMaps)
{
    // Three drives remain of five parts: "x=relative" is dropped for its relative folder, and the
    // empty part between the two semicolons is skipped. A lower-case letter, a colon after the
    // letter and a slash at the end of the folder are all accepted.
    DriveMap map = parse_drive_map("C=/srv/c;d:=/srv/d/;x=relative;;E=/");
    EXPECT_EQ(map.size(), 3u);
    // A host of nullopt means the drive is not in the map. Text without a drive letter still gets
    // an answer, with its backslashes turned into slashes. The slash that ends a drive's folder is
    // not doubled: "E:\a" over "/" gives "/a".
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
    // "/srv/cc" starts with the text "/srv/c" but is not below that folder, so a match has to end
    // at a slash. E maps "/", yet it is not expected to answer here either.
    EXPECT_EQ(to_drive_path("/srv/cc/x", map), std::nullopt);
}

// Wine's own folder names against the letter case programs write into the registry.
TEST(DriveMap, LetterCaseDoesNotCountBelowADrive)
{
    test::TempEnv env;
    const std::filesystem::path c = env.root() / "prefix/drive_c";
    // Three folders differ in letter case alone, which needs a file system that tells them apart.
    // In byte order MIXED comes before Mixed, and Mixed before mixed, as capitals sort before
    // small letters.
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
        { "C:\\mixed\\A", "/mixed/a" },                // the exact name wins over an earlier one
        { "C:\\mIxEd\\b", "/MIXED/b" },                // else the least name in byte order, even where the rest is missing
        { "C:\\games\\gone\\foo", "/Games/gone/foo" }, // the rest of a missing path stays as written
        { "C:\\games\\foo\\game.exe\\x", "/Games/Foo/Game.exe/x" },
        { "C:\\games\\.\\FOO\\..\\foo", "/Games/./Foo/../Foo" },
        { "C:\\games\\f*", "/Games/f*" },
    };
    // A scope may change how often folders are listed but not the answers, so the whole table runs
    // once without one and once inside one.
    for (bool scoped : { false, true }) {
        std::optional<FolderListingScope> listings;
        if (scoped)
            listings.emplace();
        for (const auto& c_ : cases) {
            EXPECT_EQ(to_host_path(c_.text, map), c.string() + c_.host) << c_.text << (scoped ? " (in a scope)" : "");
            // Builds the expected path by hand: the two characters of the drive go and the slashes
            // turn, but the letter case stays. "C:\GAMES\FOO\game.EXE" becomes
            // "/GAMES/FOO/game.EXE", where to_host_path finds "/Games/Foo/Game.exe".
            std::string written = std::string(c_.text).substr(2);
            std::replace(written.begin(), written.end(), '\\', '/');
            EXPECT_EQ(to_host_path_as_written(c_.text, map), c.string() + written) << c_.text;
        }
        EXPECT_EQ(to_host_path((c / "games").string(), map), (c / "games").string()) << "a host path is not looked up";
    }
}

TEST(DriveMap, ExistingHostPathsFollowLinksAndLetterCase)
{
    test::TempEnv env;
    const std::filesystem::path c = env.root() / "c";
    test::TempEnv::write(c / "Games/Foo/Foo.exe");
    // The link's target is never created. Its name is in the listing, yet the path counts as
    // absent, because existence is judged through the link.
    std::filesystem::create_symlink(c / "Games/Gone", c / "Games/Dangling");
    // This link leads to a real folder, and the answer keeps the link's own name: "linked\FOO.exe"
    // gives Games/Linked/Foo.exe, not Games/Foo/Foo.exe.
    std::filesystem::create_symlink(c / "Games/Foo", c / "Games/Linked");
    DriveMap map = parse_drive_map("C=" + c.string());
    // Unlike to_host_path, which returns a path even where its end is missing, existing_host_path
    // answers nullopt unless the whole path is there.
    struct Case {
        std::string text;
        std::optional<std::string> host;
    } cases[] = {
        { "C:\\Games\\Foo\\Foo.exe", (c / "Games/Foo/Foo.exe").string() },
        { "c:/games/foo/foo.EXE", (c / "Games/Foo/Foo.exe").string() },
        { "C:\\games\\linked\\FOO.exe", (c / "Games/Linked/Foo.exe").string() },
        { "C:\\Games\\Dangling", std::nullopt },
        { "C:\\games\\dangling", std::nullopt },
        { "C:\\games\\foo\\bar.exe", std::nullopt },
        { "D:\\Games", std::nullopt },
        { (c / "Games/Foo").string(), (c / "Games/Foo").string() },
        { (c / "games/foo").string(), std::nullopt }, // a host path is taken as written
        { "", std::nullopt },
    };
    for (bool scoped : { false, true }) {
        std::optional<FolderListingScope> listings;
        if (scoped)
            listings.emplace();
        for (const auto& c_ : cases)
            EXPECT_EQ(existing_host_path(c_.text, map), c_.host) << c_.text << (scoped ? " (in a scope)" : "");
    }
}

// A scope keeps what it listed: a name added meanwhile is found by the next scope.
TEST(DriveMap, AScopeListsEachFolderOnce)
{
    test::TempEnv env;
    const std::filesystem::path c = env.root() / "c";
    std::filesystem::create_directories(c / "Games");
    DriveMap map = parse_drive_map("C=" + c.string());
    {
        FolderListingScope listings;
        // This miss matters for what follows: looking for "games" and "foo" in other letter cases
        // makes the scope list the folders, and Games is still empty at this point.
        EXPECT_EQ(existing_host_path("C:\\games\\foo", map), std::nullopt);
        std::filesystem::create_directories(c / "Games/Foo");
        EXPECT_EQ(existing_host_path("C:\\games\\foo", map), std::nullopt) << "the listing of Games is kept";
        EXPECT_EQ(existing_host_path("C:\\Games\\Foo", map), (c / "Games/Foo").string()) << "an exact path is always looked up";
        // Opened while the outer scope is still alive, so it must not start a listing of its own.
        // Both end at the closing brace, after which the same question finds the new folder.
        FolderListingScope inner;
        EXPECT_EQ(existing_host_path("C:\\games\\foo", map), std::nullopt) << "an inner scope uses the outer one's listings";
    }
    EXPECT_EQ(existing_host_path("C:\\games\\foo", map), (c / "Games/Foo").string());
}

// The steps go from the weakest source to the strongest, each laid over the one before: the prefix
// in the home folder, then WINEPREFIX, then VENDELO_DRIVE_MAP. The order matters, since a stronger
// source set early would hide the weaker ones.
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
    // Set but empty differs from unset: it still overrides WINEPREFIX, whose drive_c exists at
    // this point.
    env.set("VENDELO_DRIVE_MAP", "");
    EXPECT_TRUE(current_drive_map().empty()) << "an empty map maps nothing";
}

} // namespace
} // namespace vendelo::platform
