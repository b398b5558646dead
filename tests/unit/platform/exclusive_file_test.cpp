// Private temporaries and reads by descriptor: nothing here may block or spin on an odd path.
#include "platform/exclusive_file.h"
#include "platform/file_query.h"
#include "support/temp_env.h"
#include "support/within_deadline.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vendelo::platform {
namespace {

namespace fs = std::filesystem;
using test::TempEnv;

// A folder path holding a NUL reaches the system cut short, naming a folder that exists:
// every name then seems taken, and the retries once ran for ever.
TEST(ExclusiveFile, TemporaryNamesAreTriedABoundedNumberOfTimes)
{
    TempEnv env;
    fs::create_directories(env.root() / "out");
    std::string cut = (env.root() / "out").string() + std::string(1, '\0') + "x";
    auto made = test::within_deadline([cut] { return File::create_temporary(cut, "box.vdbox"); });
    ASSERT_TRUE(made.has_value()) << "create_temporary did not return";
    ASSERT_FALSE(made->ok());
    EXPECT_EQ(made->error().message(), "no free temporary name in " + cut + " after 100 tries");

    auto file = File::create_temporary(env.root() / "out", "box.vdbox");
    ASSERT_TRUE(file.ok()) << file.error().message();
    EXPECT_EQ(file->path().parent_path(), env.root() / "out");
}

// What may stand where a file is read or written: a FIFO or device is refused without
// being opened for either (a FIFO's open waits for its other end).
TEST(ExclusiveFile, OnlyARegularFileIsTakenForAFile)
{
    TempEnv env;
    auto root = env.root();
    TempEnv::write(root / "file", "x");
    fs::create_directories(root / "folder");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    fs::create_symlink(root / "fifo", root / "to-fifo");
    fs::create_symlink(root / "file", root / "to-file");
    struct Case {
        fs::path path;
        std::string input;  // the cause of "cannot open"; empty: accepted
        std::string output; // the cause of "cannot create"; empty: accepted
    } cases[] = {
        { root / "file", "", "" },
        { root / "to-file", "", "" },
        { root / "missing", "No such file or directory", "" },
        { root / "missing/below", "No such file or directory", "" },
        { root / "file/below", "Not a directory", "Not a directory" },
        { root / "folder", "Is a directory", "Is a directory" },
        { root / "fifo", "not a regular file", "not a regular file" },
        { root / "to-fifo", "not a regular file", "not a regular file" },
        { "/dev/null", "not a regular file", "not a regular file" },
    };
    for (const auto& c : cases) {
        auto checks = test::within_deadline([path = c.path] {
            return std::pair { check_input_file(path), check_output_file(path) };
        });
        ASSERT_TRUE(checks.has_value()) << c.path << " blocked";
        auto& [input, output] = *checks;
        EXPECT_EQ(input.ok() ? "" : input.error().causes().at(0), c.input) << c.path;
        EXPECT_EQ(output.ok() ? "" : output.error().causes().at(0), c.output) << c.path;
        if (!input.ok()) {
            EXPECT_EQ(input.error().message(), "cannot open " + c.path.string());
            EXPECT_EQ(input.error().kind(), ErrorKind::cannot_open);
        }
        if (!output.ok()) {
            EXPECT_EQ(output.error().message(), "cannot create " + c.path.string());
        }
    }
    auto opened = test::within_deadline([path = root / "to-fifo"] { return File::open_read(path); });
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->error().message(), "not a regular file");
    auto whole = test::within_deadline([path = (root / "fifo").string()] { return read_whole_file(path); });
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(*whole, std::nullopt);
}

// What an unnamed temporary holds has no name until it is linked in, with or without
// O_TMPFILE; only an O_TMPFILE file can be given one.
TEST(ExclusiveFile, UnnamedTemporariesAreListedNowhereUntilLinked)
{
    for (bool tmpfile : { true, false }) {
        SCOPED_TRACE(tmpfile ? "O_TMPFILE" : "unlinked at once");
        TempEnv env;
        auto folder = env.root() / "out";
        fs::create_directories(folder);
        TempEnv::write(folder / "box.vdbox", "old");
        auto made = File::create_unnamed(folder, "box.vdbox", tmpfile);
        ASSERT_TRUE(made.ok()) << made.error().message();
        const std::uint8_t secret[] = { 's', 'e', 'c', 'r', 'e', 't' };
        ASSERT_TRUE(made->write_at(0, secret).ok());
        // Another opening by the descriptor's name sees the same file.
        EXPECT_EQ(read_whole_file(made->path().string()), std::optional<std::string>("secret"));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        // A file system without O_TMPFILE (an older overlay) takes the other path.
        bool linkable = made->linkable();
        EXPECT_TRUE(tmpfile || !linkable);

        auto linked = made->link_to(folder / "box.vdbox", "box.vdbox");
        if (linkable) {
            ASSERT_TRUE(linked.ok()) << linked.error().message();
            EXPECT_EQ(read_whole_file((folder / "box.vdbox").string()), std::optional<std::string>("secret"));
        } else {
            ASSERT_FALSE(linked.ok());
            EXPECT_EQ(linked.error().message(), "not a file that can be linked");
            EXPECT_EQ(read_whole_file((folder / "box.vdbox").string()), std::optional<std::string>("old"));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

// A rename (or link) that fails at the last step, over a folder that is not empty, answers
// the system's text and takes its temporary away: the folder holds what it held.
TEST(ExclusiveFile, AFailedRenameLeavesNoTemporary)
{
    for (bool link : { false, true }) {
        SCOPED_TRACE(link ? "link_to" : "rename_to");
        TempEnv env;
        auto folder = env.root() / "out";
        TempEnv::write(folder / "box.vdbox" / "kept", "x");
        Status status;
        {
            auto made = link ? File::create_unnamed(folder, "box.vdbox") : File::create_temporary(folder, "box.vdbox");
            ASSERT_TRUE(made.ok()) << made.error().message();
            if (link && !made->linkable())
                GTEST_SKIP() << "no O_TMPFILE here";
            const std::uint8_t data[] = { 'P', 'K' };
            ASSERT_TRUE(made->write_at(0, data).ok());
            status = link ? made->link_to(folder / "box.vdbox", "box.vdbox") : made->rename_to(folder / "box.vdbox");
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "while the File lives";
        }
        EXPECT_EQ(status.error().message(), std::strerror(EISDIR));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string> { "box.vdbox" });
        EXPECT_TRUE(fs::exists(folder / "box.vdbox" / "kept"));
    }
}

} // namespace
} // namespace vendelo::platform
