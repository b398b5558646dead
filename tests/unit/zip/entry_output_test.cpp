// Writing entries below a folder never goes through a link that is already there.
#include "zip/entry_output.h"
#include "zip/reader.h"
#include "zip/writer.h"
#include "zip_test_support.h"
#include "support/foreign_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vendelo;
using namespace zip_test;
namespace fs = std::filesystem;

namespace {

zip::Reader one_entry_archive(const std::string& content)
{
    auto writer = zip::Writer::in_memory();
    EXPECT_TRUE(writer.add_bytes("e", bytes_of(content), { zip::Method::Deflate, 6 }).ok());
    EXPECT_TRUE(writer.finish().ok());
    auto reader = zip::Reader::open_memory(writer.take_bytes());
    EXPECT_TRUE(reader.ok());
    return reader.release_value();
}

std::string text_of(const fs::path& path)
{
    auto bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(EntryOutput, LinksBelowTheFolderAreReplacedNeverFollowed)
{
    struct Case {
        const char* label;
        const char* link;     // made inside the folder, pointing outside
        bool to_folder;       // the link points at the outside folder (else at a file there)
        const char* relative; // what the entry writes
    };
    const Case cases[] = {
        { "link at the file's own name", "a.txt", false, "a.txt" },
        { "dangling link at the file's name", "gone.txt", false, "gone.txt" },
        { "link where a folder belongs", "sub", true, "sub/a.txt" },
        { "link two folders down", "x/y", true, "x/y/z/a.txt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        fs::path root = dir / "install";
        fs::path outside = dir / "outside";
        fs::create_directories(outside);
        write_file(outside / "a.txt", bytes_of("precious"));
        fs::path link = root / c.link;
        fs::create_directories(link.parent_path());
        if (std::string(c.label).find("dangling") != std::string::npos)
            fs::create_symlink(outside / "missing.txt", link);
        else if (c.to_folder)
            fs::create_directory_symlink(outside, link);
        else
            fs::create_symlink(outside / "a.txt", link);

        auto reader = one_entry_archive("new content");
        auto status = zip::extract_inside(reader, 0, root, c.relative);
        ASSERT_TRUE(status.ok()) << status.error().message();
        EXPECT_EQ(text_of(root / c.relative), "new content");
        EXPECT_FALSE(fs::is_symlink(link));
        // Nothing outside changed or appeared.
        EXPECT_EQ(text_of(outside / "a.txt"), "precious");
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(outside))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string> { "a.txt" });
    }
}

// The user's folders: a link the user made where a folder belongs stays, and leads writes
// only into a folder of the user's own; what it cannot lead into is skipped, not failed.
TEST(EntryOutput, LinksOfTheUsersAreKeptAndFollowedOnlyToTheirOwnFolders)
{
    struct Case {
        const char* label;
        const char* target; // what the link `games` names, below the scratch folder
        bool written;       // through the link; else skipped
    };
    const Case cases[] = {
        { "a folder of the user's", "mine", true },
        { "a link on to a folder of the user's", "mine-link", true },
        { "a folder of another user", "theirs", false },
        { "a file", "mine/file.txt", false },
        { "nothing", "gone", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        fs::path root = dir / "custom";
        fs::create_directories(root);
        fs::create_directories(dir / "mine");
        write_file(dir / "mine/file.txt", bytes_of("mine"));
        fs::create_directory_symlink(dir / "mine", dir / "mine-link");
        if (std::string(c.target) == "theirs" && !test::make_foreign_folder(dir / "theirs")) {
            std::printf("skipped: giving a folder to another user needs root\n");
            continue;
        }
        fs::create_symlink(dir / c.target, root / "games");

        auto reader = one_entry_archive("art");
        for (const char* relative : { "games/a.png", "games/sub/b.png" }) {
            auto outcome = zip::extract_inside(reader, 0, root, relative, zip::LinkRule::keep_owned);
            ASSERT_TRUE(outcome.ok()) << outcome.error().message();
            EXPECT_EQ(*outcome, c.written ? zip::Outcome::written : zip::Outcome::skipped) << relative;
        }
        auto folder = zip::make_folder_inside(root, "games/empty", zip::LinkRule::keep_owned);
        ASSERT_TRUE(folder.ok()) << folder.error().message();
        EXPECT_EQ(*folder, c.written ? zip::Outcome::written : zip::Outcome::skipped);
        EXPECT_TRUE(fs::is_symlink(root / "games"));
        EXPECT_EQ(fs::read_symlink(root / "games"), dir / c.target);
        if (c.written) {
            EXPECT_EQ(text_of(dir / "mine/a.png"), "art");
            EXPECT_EQ(text_of(dir / "mine/sub/b.png"), "art");
            EXPECT_TRUE(fs::is_directory(dir / "mine/empty"));
        } else {
            EXPECT_FALSE(fs::exists(dir / "mine/a.png"));
        }
        EXPECT_EQ(text_of(dir / "mine/file.txt"), "mine");
        if (fs::exists(dir / "theirs")) {
            EXPECT_TRUE(fs::is_empty(dir / "theirs"));
        }
    }
    // Under either rule a link at the file's own name is replaced, never written through.
    ScratchDir dir;
    fs::create_directories(dir / "custom");
    write_file(dir / "outside.png", bytes_of("precious"));
    fs::create_symlink(dir / "outside.png", dir / "custom/a.png");
    auto reader = one_entry_archive("art");
    ASSERT_EQ(*zip::extract_inside(reader, 0, dir / "custom", "a.png", zip::LinkRule::keep_owned), zip::Outcome::written);
    EXPECT_FALSE(fs::is_symlink(dir / "custom/a.png"));
    EXPECT_EQ(text_of(dir / "outside.png"), "precious");
}

TEST(EntryOutput, FoldersAreMadeInsideAndThingsInTheWayFail)
{
    ScratchDir dir;
    fs::path root = dir / "install";
    fs::path outside = dir / "outside";
    fs::create_directories(root);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, root / "data");
    ASSERT_TRUE(zip::make_folder_inside(root, "data/saves").ok());
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(root / "data")));
    EXPECT_TRUE(fs::is_directory(root / "data/saves"));
    EXPECT_TRUE(fs::is_empty(outside));

    // A plain file where a folder belongs, and a FIFO where the file goes (opening it for
    // writing would wait for a reader forever).
    write_file(root / "file", bytes_of("x"));
    auto reader = one_entry_archive("y");
    EXPECT_EQ(zip::extract_inside(reader, 0, root, "file/a").error().message(), "Not a directory");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(zip::extract_inside(reader, 0, root, "pipe").ok());
    EXPECT_FALSE(zip::extract_inside(reader, 0, root, "../escape").ok());
    EXPECT_FALSE(fs::exists(dir / "escape"));
}
