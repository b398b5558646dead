// Launch sounds from the custom folder: which file wins, letter case, links, odd ids
// and missing folders, each answer checked against asking the disk name by name.
#include "library/custom_sounds.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vendelo::library {
namespace {

using test::TempEnv;
namespace fs = std::filesystem;

// The rule asked of the disk one candidate at a time, as the answers must stay.
std::optional<std::string> stat_each(const fs::path& custom_dir, const std::string& id, ItemType type)
{
    std::string base = (custom_dir / (type == ItemType::Game ? "games" : "apps")).string() + "/" + id;
    for (const char* ext : { ".mp3", ".wav", ".ogg", ".m4a" }) {
        struct stat st;
        if (::stat((base + ext).c_str(), &st) == 0)
            return base + ext;
    }
    return std::nullopt;
}

struct Case {
    const char* id;
    ItemType type;
    const char* expected; // below the custom folder, or null for none
};

TEST(CustomSounds, WhichFileWins)
{
    TempEnv env;
    fs::path dir = env.custom_dir();
    for (const char* name : { "apps/both.wav", "apps/both.mp3", "apps/late.m4a", "apps/late.txt", "apps/Case.MP3",
             "apps/case.Ogg", "games/game.ogg", "apps/game.mp3", "apps/target.bin", "games/dir.mp3/inside",
             "games/sub/deep.wav", "apps/.mp3", "apps/x.mp3.mp3", "apps/x_logo_1.png", "games/gone.wav" })
        TempEnv::write(dir / name);
    fs::create_symlink(dir / "apps/target.bin", dir / "apps/linked.ogg");
    fs::create_symlink(dir / "apps/nowhere.bin", dir / "apps/dangling.mp3");
    TempEnv::write(dir / "apps/dangling.m4a");
    fs::create_symlink("../games", dir / "apps/up.mp3"); // a link to a folder is something there

    const Case cases[] = {
        { "both", ItemType::App, "apps/both.mp3" }, // mp3 before wav
        { "late", ItemType::App, "apps/late.m4a" }, // the last extension, other names ignored
        { "Case", ItemType::App, nullptr },         // extensions keep their case
        { "case", ItemType::App, nullptr },
        { "CASE", ItemType::App, nullptr },
        { "game", ItemType::Game, "games/game.ogg" }, // a game looks in games only
        { "game", ItemType::App, "apps/game.mp3" },
        { "both", ItemType::Game, nullptr },
        { "linked", ItemType::App, "apps/linked.ogg" },     // a link to a file
        { "dangling", ItemType::App, "apps/dangling.m4a" }, // a link to nothing is passed over
        { "up", ItemType::App, "apps/up.mp3" },
        { "dir", ItemType::Game, "games/dir.mp3" },           // a folder with the name counts
        { "sub/deep", ItemType::Game, "games/sub/deep.wav" }, // an id with a separator reaches below
        { "../apps/both", ItemType::Game, "games/../apps/both.mp3" },
        { "", ItemType::App, "apps/.mp3" },
        { "x.mp3", ItemType::App, "apps/x.mp3.mp3" },
        { "x", ItemType::App, nullptr },
        { "gone", ItemType::App, nullptr },
    };
    CustomSounds sounds(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.type == ItemType::Game ? " (game)" : " (app)"));
        auto found = sounds.find(c.id, c.type);
        EXPECT_EQ(found, stat_each(dir, c.id, c.type));
        if (c.expected)
            EXPECT_EQ(found, dir.string() + "/" + c.expected);
        else
            EXPECT_FALSE(found);
    }
}

TEST(CustomSounds, MissingOrOddFolders)
{
    TempEnv env;
    fs::path dir = env.custom_dir();
    TempEnv::write(dir / "games", "a file where the folder should be");
    TempEnv::write(dir / "elsewhere/s.wav");
    CustomSounds sounds(dir); // no apps folder at all
    EXPECT_FALSE(sounds.find("s", ItemType::Game));
    EXPECT_FALSE(sounds.find("s", ItemType::App));
    EXPECT_FALSE(sounds.find("../elsewhere/s", ItemType::App));
    EXPECT_FALSE(CustomSounds(env.root() / "no custom folder").find("s", ItemType::App));

    // A linked folder is listed through the link.
    fs::create_symlink(dir / "elsewhere", dir / "apps");
    EXPECT_EQ(CustomSounds(dir).find("s", ItemType::App), (dir / "apps/s.wav").string());
}

} // namespace
} // namespace vendelo::library
