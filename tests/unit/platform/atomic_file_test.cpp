// Replacing a file whole: the target is old or new, the mode is the caller's, and a
// failure leaves no temporary behind.
#include "platform/atomic_file.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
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

// A writer that ends mid-write (here at a file size limit, in a process of its own) leaves
// its temporary: hidden, of the shared shape, named after its process and the target, so
// the sweep takes it once that process is gone, and only it.
TEST(AtomicFile, AWriterEndedMidWriteLeavesATemporaryTheSweepTakes)
{
    TempEnv env;
    auto folder = env.root() / "custom";
    TempEnv::write(folder / "data.velk", "old");
    pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, [](int) { ::_exit(3); });
        rlimit limit { 4, 4 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)replace_file(folder / "data.velk", std::string(64, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the child was to end inside its write";

    std::vector<fs::path> left;
    for (auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "data.velk")
            left.push_back(e.path());
    ASSERT_EQ(left.size(), 1u);
    auto parsed = parse_temporary_name(left[0].filename().native());
    ASSERT_TRUE(parsed) << left[0];
    EXPECT_EQ(parsed->target, "data.velk");
    EXPECT_EQ(parsed->process, static_cast<std::uint64_t>(child));

    const TemporaryTarget others[] = { TemporaryTarget::named("catalog.velk"), TemporaryTarget::ending(".desktop") };
    EXPECT_EQ(remove_stale_temporaries(folder, others), (std::vector<std::size_t> { 0, 0 }));
    EXPECT_EQ(remove_stale_temporaries(folder, ".velk"), 1u);
    EXPECT_FALSE(fs::exists(left[0]));
    EXPECT_EQ(TempEnv::read(folder / "data.velk"), "old");
}

} // namespace
} // namespace vendelo::platform
