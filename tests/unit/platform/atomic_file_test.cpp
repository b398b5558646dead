// Replacing a file whole: the target is old or new, the mode is the caller's, and a
// failure leaves no temporary behind.
#include "platform/atomic_file.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vendelo::platform {
namespace {

namespace fs = std::filesystem;
using test::TempEnv;

size_t temporaries_left(const fs::path& folder)
{
    size_t count = 0;
    for (auto& e : fs::directory_iterator(folder))
        count += e.path().extension() == ".tmp" && e.is_regular_file();
    return count;
}

TEST(AtomicFile, ReplacesWholeOrNotAtAll)
{
    TempEnv env;
    auto target = env.root() / "file.txt";
    TempEnv::write(target, "old");
    ASSERT_TRUE(replace_file(target, "new", { .temp = env.root() / "file.txt.tmp" }).ok());
    EXPECT_EQ(TempEnv::read(target), "new");
    EXPECT_FALSE(fs::exists(env.root() / "file.txt.tmp"));
    ASSERT_TRUE(replace_file(target, "newer").ok());
    EXPECT_EQ(TempEnv::read(target), "newer");
    fs::create_directories(env.root() / "blocked.tmp");
    auto status = replace_file(target, "x", { .temp = env.root() / "blocked.tmp" });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "Is a directory");
    EXPECT_EQ(TempEnv::read(target), "newer");
}

// A rename that fails (the target is a folder) takes its temporary with it, whether the
// name was the caller's or one of its own.
TEST(AtomicFile, FailedRenameRemovesTheTemporary)
{
    TempEnv env;
    fs::create_directories(env.root() / "dir_target" / "inside");
    for (const fs::path& temp : { fs::path(), env.root() / "dir_target.tmp" }) {
        auto status = replace_file(env.root() / "dir_target", "x", { .temp = temp });
        ASSERT_FALSE(status.ok()) << temp;
        EXPECT_EQ(temporaries_left(env.root()), 0u) << temp;
    }
}

TEST(AtomicFile, NewFileGetsTheGivenMode)
{
    TempEnv env;
    auto target = env.root() / "private.json";
    ASSERT_TRUE(replace_file(target, "{}", { .temp = {}, .mode = 0600 }).ok());
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A process id that was in use a moment ago and is gone now.
pid_t gone_pid()
{
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Only this writer's own names, of processes that are gone, directly in the folder.
TEST(AtomicFile, StaleTemporariesOfProcessesThatAreGoneAreRemoved)
{
    TempEnv env;
    auto folder = env.root() / "custom";
    std::string gone = std::to_string(gone_pid());
    std::string live = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        { "data.velk." + gone + "-0.tmp", true },
        { "catalog.velk." + gone + "-18446744073709551615.tmp", true },
        { "data.velk." + live + "-3.tmp", false }, // a live process's, mid-write
        { "data.velk." + live + "-3.tmp.tmp", false },
        { "photo.png." + gone + "-0.tmp", false }, // a target of another kind
        { ".velk." + gone + "-0.tmp", false },
        { "data.velk." + gone + ".tmp", false },
        { "data.velk." + gone + "-x.tmp", false },
        { "data.velk.-1-0.tmp", false },
        { "data.velk.0-0.tmp", false },
        { "data.velk." + gone + "-0", false },
        { "data.velk", false },
    };
    for (const auto& c : cases)
        TempEnv::write(folder / c.name, "x");
    TempEnv::write(folder / "games" / ("a.velk." + gone + "-0.tmp"), "below: not looked at");
    fs::create_directories(folder / ("folder.velk." + gone + "-1.tmp"));
    fs::create_symlink(folder / "data.velk", folder / ("link.velk." + gone + "-2.tmp"));

    EXPECT_EQ(remove_stale_temporaries(folder, ".velk"), 2u);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(folder / "games" / ("a.velk." + gone + "-0.tmp")));
    EXPECT_TRUE(fs::is_directory(folder / ("folder.velk." + gone + "-1.tmp")));
    EXPECT_TRUE(fs::is_symlink(folder / ("link.velk." + gone + "-2.tmp")));
    EXPECT_EQ(remove_stale_temporaries(folder, ""), 2u); // any target: the photo's and the hidden one
    EXPECT_EQ(remove_stale_temporaries(env.root() / "missing", ""), 0u);
}

} // namespace
} // namespace vendelo::platform
