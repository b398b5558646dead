/*
 * Exercises how the custom folder is located, created and filled from its older place, using real
 * files under a throwaway root. Each test lays out an old or new folder, builds an App over the
 * fixture's paths, runs the migration and then compares what is on disk. Where both calls appear,
 * the migration runs before the asset folders are made, because an existing new folder blocks the
 * copy.
 */
#include "paths/custom_folder.h"
#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sys/stat.h>

namespace vendelo::paths {
namespace {

namespace fs = std::filesystem;

class CustomFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random suffix keeps test processes running at the same time out of each other's
        // trees, which TearDown deletes whole.
        root = fs::temp_directory_path() / ("vendelo-paths-" + std::to_string(std::random_device {}()));
        fs::create_directories(root);
        local = root / "local";
        roaming = root / "roaming";
        old_dir = roaming / "com.quorvane.vendelo" / "custom";
        new_dir = local / "Quorvane" / "Vendelo" / "custom";
    }
    void TearDown() override { fs::remove_all(root); }

    // Reads the members when called, so a test that changes local must do so before this.
    App make_app() const { return App(platform::Services { .folders = { local, roaming } }); }

    static void write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A missing file reads as an empty string, so a lost copy shows up as a content mismatch.
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Every file below `dir` with its content, for comparing whole trees.
    static std::map<std::string, std::string> tree(const fs::path& dir)
    {
        // A missing folder gives an empty map. Folders are listed too, so even an empty leftover
        // directory makes two trees differ.
        std::map<std::string, std::string> out;
        if (!fs::exists(dir))
            return out;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            out[fs::relative(entry.path(), dir).string()] = entry.is_regular_file() ? read(entry.path()) : "<dir>";
        return out;
    }

    fs::path root, local, roaming, old_dir, new_dir;
};

TEST_F(CustomFolderTest, FirstStartCreatesAssetFolders)
{
    App app = make_app();
    // With no old folder there is nothing to copy, and the migration must not leave an empty new
    // one behind.
    migrate_custom_dir(app);
    EXPECT_FALSE(fs::exists(new_dir));
    ASSERT_TRUE(ensure_asset_dirs(app).ok());
    EXPECT_TRUE(fs::is_directory(new_dir / "apps"));
    EXPECT_TRUE(fs::is_directory(new_dir / "games"));
}

TEST_F(CustomFolderTest, MigrationCopiesAndRewritesOnlyExactPathText)
{
    std::string old_text = old_dir.string();
    std::string new_text = new_dir.string();
    std::string upper = old_text;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the first two paths change. The match is plain text, not whole path components, so the
    // old path followed by "2/x.png" becomes the new path followed by "2/x.png". The upper-case
    // and backslash spellings stay as written.
    write(old_dir / "data.velk",
        "logo_path: " + old_text + "/games/a.png\n"
                                   "sibling: "
            + old_text + "2/x.png\n"
                         "other_case: "
            + upper + "/games/b.png\n"
                      "other_slash: "
            + old_text.substr(0, old_text.rfind('/')) + "\\custom\\c.png\n");
    write(old_dir / "games" / "a.png", "png");
    write(old_dir / "icon-cache" / "deep" / "i.png", "icon");
    fs::create_directories(new_dir.parent_path());
    // Leftovers in the staging folder must be cleared before copying, or stale.txt would end up in
    // the new folder.
    write(new_dir.parent_path() / "migrating" / "stale.txt", "left from an interrupted start");

    App app = make_app();
    migrate_custom_dir(app);

    EXPECT_EQ(read(new_dir / "data.velk"),
        "logo_path: " + new_text + "/games/a.png\n"
                                   "sibling: "
            + new_text + "2/x.png\n"
                         "other_case: "
            + upper + "/games/b.png\n"
                      "other_slash: "
            + old_text.substr(0, old_text.rfind('/')) + "\\custom\\c.png\n");
    EXPECT_EQ(read(new_dir / "games" / "a.png"), "png");
    EXPECT_EQ(read(new_dir / "icon-cache" / "deep" / "i.png"), "icon");
    EXPECT_FALSE(fs::exists(new_dir / "stale.txt"));
    EXPECT_FALSE(fs::exists(new_dir.parent_path() / "migrating"));
    // The old folder is never changed.
    EXPECT_EQ(read(old_dir / "data.velk").find(new_text), std::string::npos);
}

// The rewrite of the copy's data.velk fails half-way (a full disk): the copy stays
// whole and unchanged, never cut, and the migration still moves it into place.
TEST_F(CustomFolderTest, FailedRewriteLeavesTheCopiedLibraryWhole)
{
    // The rewrite has to grow to hit the limit. With the fixture's usual names the new path is 6
    // characters shorter than the old; this name makes it 44 longer, so 40 lines need 1760 extra
    // bytes.
    local = root / "a local application data folder with a much longer name";
    new_dir = local / "Quorvane" / "Vendelo" / "custom";
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "    logo_path " + old_dir.string() + "/games/" + std::to_string(i) + ".png\n";
    write(old_dir / "data.velk", text);
    {
        test::FileSizeLimit full(text.size()); // the copy fits, the longer rewrite does not
        migrate_custom_dir(make_app());
    }
    std::string copied = read(new_dir / "data.velk");
    EXPECT_TRUE(copied == text) << copied.size() << " bytes, the copy had " << text.size();
    EXPECT_EQ(tree(new_dir).size(), 1u) << "no temporary left in the new folder";
}

TEST_F(CustomFolderTest, NothingHappensWhenTheNewPlaceIsTaken)
{
    write(old_dir / "data.velk", "x: " + old_dir.string());
    for (bool as_file : { false, true }) {
        fs::remove_all(new_dir);
        if (as_file)
            write(new_dir, "a file named custom");
        else
            write(new_dir / "data.velk", "mine");
        // Taken over local rather than new_dir, so a staging folder left beside it would also be
        // noticed.
        auto before = tree(local);
        migrate_custom_dir(make_app());
        EXPECT_EQ(tree(local), before) << (as_file ? "file" : "folder");
    }
}

TEST_F(CustomFolderTest, FailedCopyLeavesNoNewFolderAndIsNotRetried)
{
    write(old_dir / "data.velk", "x");
    // A symbolic link to a folder is copied as a file, which fails: the copy stops.
    fs::create_directories(root / "elsewhere");
    // Directory order is unspecified, so data.velk may or may not be copied before the failure;
    // the checks hold either way.
    fs::create_directory_symlink(root / "elsewhere", old_dir / "linked");

    App app = make_app();
    migrate_custom_dir(app);
    EXPECT_FALSE(fs::exists(new_dir));
    EXPECT_FALSE(fs::exists(new_dir.parent_path() / "migrating"));
    EXPECT_TRUE(fs::exists(old_dir / "data.velk"));
    // This creates the new folder, which is why the later migration does nothing even though the
    // link that broke the copy is gone.
    ASSERT_TRUE(ensure_asset_dirs(app).ok());

    fs::remove(old_dir / "linked");
    migrate_custom_dir(app);
    EXPECT_FALSE(fs::exists(new_dir / "data.velk"));
}

TEST_F(CustomFolderTest, UnknownFolders)
{
    App app(platform::Services {});
    EXPECT_EQ(custom_dir(app).error().message(), "unknown path");
    EXPECT_EQ(ensure_asset_dirs(app).error().message(), "unknown path");
    migrate_custom_dir(app); // stops quietly
    EXPECT_FALSE(old_custom_dir(AppFolders {}).has_value());
}

TEST_F(CustomFolderTest, EnsureAssetDirsReportsTheFileSystemError)
{
    // A plain file blocks the first folder, and the missing "games" shows that creation stops at
    // the first error.
    write(new_dir / "apps", "a file where a folder must go");
    auto status = ensure_asset_dirs(make_app());
    ASSERT_FALSE(status.ok());
    EXPECT_FALSE(status.error().message().empty());
    EXPECT_FALSE(fs::exists(new_dir / "games"));
}

} // namespace
} // namespace vendelo::paths
