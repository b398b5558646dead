// Custom art files: copies keep their source's time and land in the right folder under
// the right name, hostile names and paths are refused, the search picks the newest
// file, and deletion never reaches outside the custom folder.
#include "customizations/art.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace vendelo::customizations {
namespace {

namespace fs = std::filesystem;
using test::TempEnv;

// Milliseconds since the Unix epoch. The value reappears digit for digit in the expected file
// names, as in hk_logo_1718000000000.png, so changing it means changing those names too.
constexpr std::uint64_t now = 1718000000000;

// About the start of year `y`, whole seconds.
fs::file_time_type year(int y)
{
    using namespace std::chrono;
    // Leap days are ignored: year(2001) is 31 * 365 days after 1970 and lands eight days before
    // the new year. That is enough here, as the tests only compare these times with each other.
    // Widening to 64 bits matters from 2039 on, where the product no longer fits an int.
    return file_clock::from_sys(sys_seconds(seconds(std::int64_t(y - 1970) * 365 * 86400)));
}

// Folders are listed as well as files, so an unwanted empty folder shows up too. A link to a
// folder appears as one entry and is not walked into. The root must exist, otherwise the iterator
// throws.
std::set<std::string> files_below(const fs::path& root)
{
    // A set, since the order in which a folder lists its entries is unspecified.
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        out.insert(entry.path().lexically_relative(root).string());
    return out;
}

class Art : public ::testing::Test {
protected:
    // Declared before the two paths because their initializers call env.root(), and members are
    // initialized in declaration order.
    TempEnv env;
    fs::path custom = env.root() / "custom";
    fs::path pics = env.root() / "pics";

    // The time is set after the content, since writing would move it to the present. The default
    // lies far in the past, so a copy stamped with the current time cannot pass for one that kept
    // its source's time.
    fs::path picture(const std::string& name, const std::string& content, fs::file_time_type modified = year(2001))
    {
        TempEnv::write(pics / name, content);
        fs::last_write_time(pics / name, modified);
        return pics / name;
    }
};

TEST_F(Art, CopyChoosesFolderAndNameAndKeepsTheTime)
{
    struct Case {
        const char* source;
        const char* item_type;
        const char* want; // below the custom folder
    };
    // Only an exact match of "game", ignoring case, selects games; "Game " with its trailing blank
    // falls to apps like any unknown type. The extension is the last one, lower-cased even beyond
    // ASCII. Where there is none (a bare name, a leading dot, a trailing dot) or it is not valid
    // UTF-8, png stands in.
    const Case cases[] = {
        { "Logo.PNG", "game", "games/hk_logo_1718000000000.png" },
        { "pic.JPEG", "APP", "apps/hk_logo_1718000000000.jpeg" },
        { "pic.webp", "Game ", "apps/hk_logo_1718000000000.webp" },
        { "banner", "GAME", "games/hk_logo_1718000000000.png" },
        { ".hidden", "x", "apps/hk_logo_1718000000000.png" },
        { "dot.", "x", "apps/hk_logo_1718000000000.png" },
        { "bad.\xff\xfe", "x", "apps/hk_logo_1718000000000.png" },
        { "archive.tar.GZ", "x", "apps/hk_logo_1718000000000.gz" },
        { "Plan.ÉPS", "x", "apps/hk_logo_1718000000000.éps" },
    };
    for (const auto& c : cases) {
        auto source = picture(c.source, std::string("art of ") + c.source);
        auto copied = copy_asset(custom, source, "hk", "logo", c.item_type, now);
        ASSERT_TRUE(copied.ok()) << c.source << ": " << copied.error().message();
        EXPECT_EQ(*copied, custom / c.want) << c.source;
        EXPECT_EQ(TempEnv::read(*copied), std::string("art of ") + c.source);
        EXPECT_EQ(fs::last_write_time(*copied), year(2001)) << c.source;
        // Several cases share the target hk_logo_1718000000000.png. Removing the copy keeps a
        // later case from passing on the file an earlier one left.
        fs::remove(*copied);
    }
}

TEST_F(Art, CopyReplacesATargetOfTheSameMillisecond)
{
    ASSERT_TRUE(copy_asset(custom, picture("a.png", "first"), "hk", "icon", "APP", now).ok());
    // Same item, kind, extension and time give the same target name, so the second call meets the
    // first one's file.
    auto second = copy_asset(custom, picture("b.png", "second"), "hk", "icon", "APP", now);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(TempEnv::read(*second), "second");
    // The whole listing is compared, so a helper file left beside the target would fail this as
    // well.
    EXPECT_EQ(files_below(custom / "apps"), std::set<std::string> { "hk_icon_1718000000000.png" });

    // A link at the name is replaced; the file it points to is not written.
    TempEnv::write(env.root() / "victim", "keep");
    // Occupies in advance the name that the call with now + 1 will choose.
    fs::create_symlink(env.root() / "victim", custom / "apps/hk_icon_1718000000001.png");
    auto third = copy_asset(custom, picture("c.png", "third"), "hk", "icon", "APP", now + 1);
    ASSERT_TRUE(third.ok());
    // The name must now be a regular file. Had the copy written through the link, the link would
    // still stand and victim would hold "third".
    EXPECT_FALSE(fs::is_symlink(*third));
    EXPECT_EQ(TempEnv::read(*third), "third");
    EXPECT_EQ(TempEnv::read(env.root() / "victim"), "keep");
}

TEST_F(Art, CopyRefusesNamesThatLeaveTheFolder)
{
    auto source = picture("Logo.png", "x");
    struct Case {
        std::string item_id;
        std::string asset_type;
    };
    // Either part can be the hostile one. The last id is given with its length of 11 because a
    // plain literal would end at the NUL and arrive as a harmless "hk". A kind of "." is refused
    // although the joined name hk_. would not climb anywhere.
    const Case cases[] = {
        { "../../escape", "logo" },
        { "a/b", "logo" },
        { "a\\b", "logo" },
        { "c:", "logo" },
        { "..", "logo" },
        { "hk", "../../../escape" },
        { "hk", "x/y" },
        { "hk", "c:" },
        { "hk", "." },
        { std::string("hk\0/../../x", 11), "logo" },
    };
    for (const auto& c : cases) {
        auto copied = copy_asset(custom, source, c.item_id, c.asset_type, "GAME", now);
        ASSERT_FALSE(copied.ok()) << c.item_id << " " << c.asset_type;
        EXPECT_EQ(copied.error().message(), "art name would leave its folder: " + c.item_id + "_" + c.asset_type);
    }
    // Nothing was copied anywhere.
    EXPECT_EQ(files_below(env.root()), (std::set<std::string> { "c", "home", "pics", "pics/Logo.png" }));
}

TEST_F(Art, CopyFailures)
{
    auto missing = copy_asset(custom, pics / "gone.png", "hk", "logo", "GAME", now);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "copy failed: No such file or directory");
    // The target folder is made before the source is opened, so it exists after the failure, but
    // no partial file stays in it.
    EXPECT_TRUE(fs::is_empty(custom / "games"));

    // The length 18 keeps the bytes after the NUL. Cut at the NUL, the path would read
    // /etc/hostname and could copy a real file under a .png look.
    auto with_nul = copy_asset(custom, std::string("/etc/hostname\0.png", 18), "hk", "logo", "GAME", now);
    ASSERT_FALSE(with_nul.ok());
    EXPECT_EQ(with_nul.error().message(), "copy failed: Invalid argument");

    // A file where the folder should be: the system's own text, without the copy prefix.
    TempEnv::write(env.root() / "blocked");
    auto blocked = copy_asset(env.root() / "blocked", picture("a.png", "x"), "hk", "logo", "GAME", now);
    ASSERT_FALSE(blocked.ok());
    // The expected text comes from the error code at run time rather than from a literal.
    EXPECT_EQ(blocked.error().message(), std::make_error_code(std::errc::not_a_directory).message());
}

TEST_F(Art, FindPicksTheNewestByTheSourcesTimes)
{
    // Copied newest source first: only the kept source time makes the first copy win.
    ASSERT_TRUE(copy_asset(custom, picture("new.png", "new", year(2020)), "hk", "icon", "APP", now).ok());
    // The older picture gets the higher stamp in its name (now + 5), so a search that sorted by
    // name or by copy time would pick the wrong one.
    ASSERT_TRUE(copy_asset(custom, picture("old.png", "old", year(2010)), "hk", "icon", "APP", now + 5).ok());
    auto found = find_custom_asset(custom, "hk", "icon");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, custom / "apps/hk_icon_1718000000000.png");
}

TEST_F(Art, FindOnEqualTimesTakesTheFirstListed)
{
    for (const char* name : { "hk_object_1.png", "hk_object_2.png", "hk_object_3.png" }) {
        TempEnv::write(custom / "games" / name);
        // Identical times leave only the listing order to decide, so a later file must be strictly
        // newer to replace the one already found.
        fs::last_write_time(custom / "games" / name, year(2015));
    }
    // The expected file is asked from the folder itself, because hk_object_1.png need not be
    // listed first.
    auto first_listed = fs::directory_iterator(custom / "games")->path();
    EXPECT_EQ(find_custom_asset(custom, "hk", "object"), first_listed);
}

TEST_F(Art, FindKnowsOnlyItsKindsFoldersAndPrefix)
{
    TempEnv::write(custom / "games/hk_icon_1.png");
    TempEnv::write(custom / "games/hk_logo_1.png");
    TempEnv::write(custom / "apps/hk2_icon_1.png");
    TempEnv::write(custom / "apps/hk_iconic_1.png");
    struct Case {
        const char* id;
        const char* kind;
        std::optional<fs::path> want;
    };
    // The prefix includes the underscore after the kind, so hk_iconic_1.png is no match for icon,
    // and "h" does not match names that begin with hk. Pasted into a path, "../games/hk" would
    // reach the existing games/hk_icon_1.png.
    const Case cases[] = {
        { "hk", "icon", std::nullopt }, // a game's icon in games is not searched
        { "hk", "logo", std::nullopt }, // not a kind the search knows
        { "hk", "Icon", std::nullopt }, // kinds are exact
        { "hk2", "icon", custom / "apps/hk2_icon_1.png" },
        { "../games/hk", "icon", std::nullopt }, // an id cannot reach another folder
        { "h", "icon", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_custom_asset(custom, c.id, c.kind), c.want) << c.id << " " << c.kind;
    EXPECT_EQ(find_custom_asset(env.root() / "nowhere", "hk", "icon"), std::nullopt);
}

TEST_F(Art, DeleteRemovesOnlyFilesInsideTheCustomFolder)
{
    auto outside = env.root() / "outside.txt";
    TempEnv::write(outside, "keep");
    TempEnv::write(custom / "games/hk_logo_1.png");
    TempEnv::write(custom / "games/sub/x.png");
    fs::create_directories(env.root() / "elsewhere");
    TempEnv::write(env.root() / "elsewhere/hk.png", "keep");
    fs::create_symlink(outside, custom / "games/link.png");
    fs::create_symlink(env.root() / "elsewhere", custom / "games/linked-folder");
    fs::create_symlink(env.root() / "gone", custom / "games/dangling.png");

    const std::string refused = "refusing to delete a file outside the custom folder: ";
    struct Case {
        fs::path path;
        std::string want_error; // empty: success
    };
    // The order counts: the second case needs the first to have removed the file. A web address
    // succeeds without touching the disk. Paths are judged by where they lead, so a route through
    // linked-folder is refused although its text starts with the custom folder. The last path, cut
    // at its NUL, would name sub/x.png, which has to survive.
    const Case cases[] = {
        { custom / "games/hk_logo_1.png", "" },
        { custom / "games/hk_logo_1.png", "" }, // already gone: nothing to do
        { "https://cdn.example.com/hk.png", "" },
        { custom / "games/link.png", "" }, // the link goes, not its target
        { custom / "games/dangling.png", "" },
        { outside, refused + outside.string() },
        { custom / "games/../../outside.txt", refused + (custom / "games/../../outside.txt").string() },
        { custom / "games/linked-folder/hk.png", refused + (custom / "games/linked-folder/hk.png").string() },
        { custom, refused + custom.string() },
        { custom / "games/..", refused + (custom / "games/..").string() },
        { custom / "games/sub", "Is a directory" },
        { custom / "games/sub/", "Is a directory" },
        { std::string((custom / "games/sub/x.png").string() + '\0' + "/../../../outside.txt"), "" },
    };
    for (const auto& c : cases) {
        auto status = delete_asset(custom, c.path);
        // Success is mapped to an empty string so that one comparison covers both outcomes.
        // Refusals quote the path as it was given, with its ".." parts unresolved.
        EXPECT_EQ(status.ok() ? std::string() : status.error().message(), c.want_error) << c.path;
    }
    EXPECT_EQ(TempEnv::read(outside), "keep");
    EXPECT_EQ(TempEnv::read(env.root() / "elsewhere/hk.png"), "keep");
    EXPECT_TRUE(fs::exists(custom / "games/sub/x.png"));
    // link.png and dangling.png are gone, while linked-folder remains, since no case asked to
    // delete that link itself.
    EXPECT_EQ(files_below(custom), (std::set<std::string> { "games", "games/linked-folder", "games/sub", "games/sub/x.png" }));
}

TEST_F(Art, DeleteResolvesLinksAboveTheCustomFolder)
{
    fs::create_directories(env.root() / "real");
    fs::create_symlink(env.root() / "real", env.root() / "via");
    TempEnv::write(env.root() / "real/custom/apps/a.png");
    // The folder is named through the link and the file through its real location. The two texts
    // share no custom prefix, so the deletion works only if both are resolved before they are
    // compared.
    EXPECT_TRUE(delete_asset(env.root() / "via/custom", env.root() / "real/custom/apps/a.png").ok());
    EXPECT_FALSE(fs::exists(env.root() / "real/custom/apps/a.png"));
}

TEST_F(Art, DeleteWithoutAKnownCustomFolder)
{
    Result<fs::path> unknown = Error("unknown path");
    // A file that does not exist is settled before the folder is consulted, so the folder's error
    // does not surface here.
    EXPECT_TRUE(delete_asset(unknown, env.root() / "missing.png").ok());
    TempEnv::write(env.root() / "here.png");
    auto status = delete_asset(unknown, env.root() / "here.png");
    ASSERT_FALSE(status.ok());
    // For an existing file the folder is needed to decide, and its error is passed on unchanged.
    EXPECT_EQ(status.error().message(), "unknown path");
    EXPECT_TRUE(fs::exists(env.root() / "here.png"));
}

TEST(IsSoundFile, ByLowerCasedExtension)
{
    struct Case {
        const char* path;
        bool want;
    };
    // The last extension alone decides, so z.mp3.bak is no sound. A name that is nothing but
    // ".mp3" has no extension by the rules of std::filesystem, and neither has "mp3". An extension
    // that is not valid UTF-8 simply answers false.
    const Case cases[] = {
        { "x.MP3", true },
        { "y.m4a", true },
        { "custom/games/hk.wav", true },
        { "a.Ogg", true },
        { "z.flac", false },
        { "z.mp3.bak", false },
        { "mp3", false },
        { ".mp3", false },
        { "x.mp\xff", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_sound_file(c.path), c.want) << c.path;
}

} // namespace
} // namespace vendelo::customizations
