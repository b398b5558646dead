// Resolving path patterns in temporary folder trees: placeholders, the drive map
// and the one-"*" wildcard; detection walking the catalog in order.
#include "catalog/detect.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

namespace vendelo::catalog {
namespace {

using test::TempEnv;
namespace fs = std::filesystem;

class PatternTree : public testing::Test {
protected:
    void SetUp() override
    {
        base = env.root().string();
        drives = platform::parse_drive_map("C=" + env.drive_c().string());
        roots.pf = "C:\\Program Files";
        roots.pf86 = "C:\\Program Files (x86)";
        roots.localappdata = base + "/lad";
        TempEnv::write(env.drive_c() / "Program Files/Blender Foundation/Blender 4.2/blender.exe");
        fs::create_directories(env.drive_c() / "Program Files/Blender Foundation/Blender 3.0"); // no blender.exe
        TempEnv::write(env.drive_c() / "Program Files/Riot Games/VALORANT/live/VALORANT.exe");
        TempEnv::write(base + "/lad/Discord/app-1.0.9/Discord.exe");
        TempEnv::write(base + "/lad/Roblox/Versions/version-abc/RobloxPlayerBeta.exe");
        TempEnv::write(base + "/lad/Tail/thing-x/keep.bin");
        fs::create_directories(base + "/lad/Folder Title");
    }

    std::optional<std::string> resolve(const std::string& pattern) { return resolve_path_pattern(roots, drives, pattern); }

    TempEnv env;
    std::string base;
    platform::DriveMap drives;
    CatalogRoots roots;
};

TEST_F(PatternTree, ResolvesToExistingHostPaths)
{
    std::string c = env.drive_c().string();
    struct Case {
        const char* pattern;
        std::optional<std::string> expected;
    } cases[] = {
        { "{pf}/Riot Games/VALORANT/live/VALORANT.exe", c + "/Program Files/Riot Games/VALORANT/live/VALORANT.exe" },
        { "{pf86}/Riot Games/VALORANT/live/VALORANT.exe", std::nullopt },
        { "{pf}\\Riot Games\\VALORANT\\live\\VALORANT.exe", c + "/Program Files/Riot Games/VALORANT/live/VALORANT.exe" },
        { "{pf}/Blender Foundation/Blender */blender.exe", c + "/Program Files/Blender Foundation/Blender 4.2/blender.exe" },
        { "{localappdata}/Discord/app-*/Discord.exe", base + "/lad/Discord/app-1.0.9/Discord.exe" },
        { "{localappdata}/Roblox/Versions/version-*/RobloxPlayerBeta.exe", base + "/lad/Roblox/Versions/version-abc/RobloxPlayerBeta.exe" },
        { "{localappdata}/Tail/*-x/keep.bin", base + "/lad/Tail/thing-x/keep.bin" }, // suffix
        { "{localappdata}/Tail/thing-*", base + "/lad/Tail/thing-x" },               // wildcard as last segment
        { "{localappdata}/Tail/*", base + "/lad/Tail/thing-x" },                     // a lone "*"
        { "{localappdata}/Tail/THING-*", std::nullopt },                             // case matters
        { "{localappdata}/Tail/thing-x*x", std::nullopt },                           // prefix+suffix longer than the name
        { "{localappdata}/Folder Title", base + "/lad/Folder Title" },               // a folder counts
        { "{localappdata}/Missing/*/x", std::nullopt },                              // parent cannot be listed
        { "{localappdata}/Discord/app-*/*.exe", std::nullopt },                      // a second "*" stays literal
        { "{home}/x", std::nullopt },                                                // leftover brace
        { "*x", std::nullopt },                                                      // no parent at all
        { "D:\\Games\\x.exe", std::nullopt },                                        // unmapped drive
        { "c:/Program Files/Riot Games/VALORANT/live/VALORANT.exe", c + "/Program Files/Riot Games/VALORANT/live/VALORANT.exe" },
        // below a drive letter case does not count, before and after the "*" (the "*" segment's own text still does)
        { "c:/program files/riot games/valorant/LIVE/valorant.exe", c + "/Program Files/Riot Games/VALORANT/live/VALORANT.exe" },
        { "c:/program files/blender foundation/Blender */BLENDER.EXE", c + "/Program Files/Blender Foundation/Blender 4.2/blender.exe" },
        { "c:/program files/blender foundation/blender */blender.exe", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(c.pattern), c.expected) << c.pattern;
}

TEST_F(PatternTree, WildcardNameWithoutTheRestIsSkipped)
{
    // "Blender 3.0" fits "Blender *" but holds no blender.exe; another fitting name is found
    EXPECT_EQ(resolve("{pf}/Blender Foundation/Blender 3*/blender.exe"), std::nullopt);
}

TEST_F(PatternTree, DetectionWalksTheCatalogInOrder)
{
    Catalog catalog(3);
    catalog[0].id = "a";
    catalog[0].paths = { "{pf}/Nope/a.exe" };
    catalog[1].id = "b"; // no paths: never detected, still counted
    catalog[2].id = "c";
    catalog[2].paths = { "{pf}/Nope/c.exe", "{pf}/Blender Foundation/Blender */blender.exe", "{pf}/Riot Games/VALORANT/live/VALORANT.exe" };
    auto found = detect_catalog_titles(catalog, roots, drives);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].entry->id, "c");
    EXPECT_EQ(found[0].position, 3);
    EXPECT_EQ(found[0].path, env.drive_c().string() + "/Program Files/Blender Foundation/Blender 4.2/blender.exe");
}

} // namespace
} // namespace vendelo::catalog
