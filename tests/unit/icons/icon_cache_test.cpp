// The icon cache: names, when it extracts, what it leaves behind, and when it fails.
#include "icon_fixtures.h"
#include "icons/cache_name.h"
#include "icons/icon_cache.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

using namespace vendelo::icons;
using namespace icon_test;
namespace fs = std::filesystem;

namespace {

// Stands in for the reader: fixed bytes, counting its calls.
struct FakeExtractor {
    // Shared, because the returned function is copied and may run in several threads; all copies
    // add to the one counter that the test reads.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::optional<Bytes> answer = Bytes { 'p', 'n', 'g' };
    IconExtractor function() const
    {
        // Captures copies, so the function can outlive this object. A change to answer after this
        // call does not reach it, so tests set answer first.
        return [calls = calls, answer = answer](const fs::path&) {
            ++*calls;
            return answer;
        };
    }
};

// Sorted because a directory is listed in no fixed order. It throws if the folder does not exist,
// so an empty result also shows that the folder was made.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class IconCache : public testing::Test {
protected:
    // Not created by the fixture, so the cache has to make both this folder and icon-cache below
    // it.
    fs::path custom() const { return temp.path() / "custom"; }
    fs::path cache() const { return custom() / "icon-cache"; }
    std::string exe(const std::string& name) const { return temp.write(name, { 'M', 'Z' }).string(); }
    // Folds an error and "no icon" into one empty answer, but records an error as a test failure
    // first. Tests that expect an error call cached_exe_icon directly.
    std::optional<fs::path> request(const std::string& id, const std::string& path, const FakeExtractor& fake)
    {
        auto answer = cached_exe_icon(custom(), id, path, fake.function());
        EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error().message());
        return answer.ok() ? *answer : std::nullopt;
    }
    TempDir temp;
};

TEST_F(IconCache, NamesTheFileAfterTheIdAndThePathHash)
{
    // The hash is of the text as sent; the file system only has to report something there.
    vendelo::test::TempEnv env;
    std::string path = "C:\\Program Files\\Riot Games\\VALORANT\\live\\VALORANT.exe";
    // Puts a file where the C: path leads, since a path with nothing behind it gets no icon and no
    // name could be checked.
    vendelo::test::TempEnv::write(env.drive_c() / "Program Files/Riot Games/VALORANT/live/VALORANT.exe", "MZ");
    FakeExtractor fake;
    auto answer = request("valorant", path, fake);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, cache() / "valorant-37e9247b.png");
    EXPECT_EQ(read_file(*answer), *fake.answer);
}

// Items added from a Wine scan keep Windows paths; the file is read where the drive map puts it.
TEST_F(IconCache, DriveLetterPathsAreReadThroughTheDriveMap)
{
    vendelo::test::TempEnv env;
    vendelo::test::TempEnv::write(env.drive_c() / "Games/Foo/Foo.exe", "MZ");
    std::vector<fs::path> read;
    IconExtractor extract = [&](const fs::path& file) {
        read.push_back(file);
        return std::optional<Bytes>(Bytes { 'p', 'n', 'g' });
    };
    auto answer = cached_exe_icon(custom(), "foo", "C:\\games\\foo\\FOO.EXE", extract);
    ASSERT_TRUE(answer.ok() && *answer);
    // The name comes from the path text in the request, with its own upper and lower case, while
    // the extractor gets the spelling found on disk. The same exe requested in another spelling
    // therefore has another cache name.
    EXPECT_EQ(**answer, cache() / cache_file_name("foo", "C:\\games\\foo\\FOO.EXE"));
    EXPECT_EQ(read, std::vector<fs::path> { env.drive_c() / "Games/Foo/Foo.exe" });

    auto unmapped = cached_exe_icon(custom(), "bar", "D:\\Games\\Foo\\Foo.exe", extract);
    ASSERT_TRUE(unmapped.ok());
    EXPECT_FALSE(*unmapped) << "a drive that is not mapped does not exist";
    // Still the one read from the first request: the extractor was not run for the unmapped drive.
    EXPECT_EQ(read.size(), 1u);
}

// Changes the id and the path one at a time, so each is shown to matter to the name by itself.
TEST_F(IconCache, OneFilePerIdAndPath)
{
    FakeExtractor fake;
    auto a = exe("a.exe"), b = exe("b.exe");
    auto a_under_x = request("x", a, fake);
    auto a_under_y = request("y", a, fake);
    auto b_under_x = request("x", b, fake);
    ASSERT_TRUE(a_under_x && a_under_y && b_under_x);
    EXPECT_NE(*a_under_x, *a_under_y);
    EXPECT_NE(*a_under_x, *b_under_x);
    EXPECT_EQ(names_in(cache()).size(), 3u);
    EXPECT_EQ(*fake.calls, 3);
}

TEST_F(IconCache, ACachedFileAnswersWithoutExtractingEvenAfterTheExeIsGone)
{
    FakeExtractor fake;
    auto path = exe("game.exe");
    auto first = request("game", path, fake);
    ASSERT_TRUE(first);
    fs::remove(path);
    // The cache is looked at before the exe; in the other order the removed file would give no
    // icon.
    auto second = request("game", path, fake);
    EXPECT_EQ(second, first);
    EXPECT_EQ(*fake.calls, 1);

    // Anything at the cache path counts, a folder too.
    fs::create_directories(cache() / cache_file_name("other", path));
    EXPECT_EQ(request("other", path, fake), cache() / cache_file_name("other", path));
    EXPECT_EQ(*fake.calls, 1);
}

TEST_F(IconCache, NothingToExtractAnswersNullAndWritesNothing)
{
    FakeExtractor fake;
    EXPECT_FALSE(request("gone", (temp.path() / "missing.exe").string(), fake));
    EXPECT_FALSE(request("empty", "", fake));
    // Only the text before the NUL exists.
    EXPECT_FALSE(request("nul", temp.path().string() + std::string(1, '\0') + "x.exe", fake));
    // The path is checked before the extractor runs, so none of these three requests reached it.
    EXPECT_EQ(*fake.calls, 0);

    FakeExtractor no_icon;
    no_icon.answer.reset();
    EXPECT_FALSE(request("plain", exe("plain.exe"), no_icon));
    // Here the exe exists, so the extractor does run, and its empty answer must not leave an empty
    // file that later requests would take for a cached icon.
    EXPECT_EQ(*no_icon.calls, 1);
    EXPECT_TRUE(names_in(cache()).empty());
}

TEST_F(IconCache, AFailedWriteLeavesNoTemporaryBehind)
{
    FakeExtractor fake;
    auto path = exe("game.exe");
    // The temporary is the final name with .tmp added, so a folder at that name blocks the write
    // but not the cache lookup.
    fs::path temp_file = cache() / ("game-" + path_hash8(path) + ".png.tmp");
    fs::create_directories(temp_file); // the temporary cannot be opened for writing
    EXPECT_FALSE(request("game", path, fake));
    // Even the blocking folder is gone, and no file was put under the final name.
    EXPECT_TRUE(names_in(cache()).empty());
}

TEST_F(IconCache, AnIdWithSeparatorsStaysDirectlyInTheCache)
{
    FakeExtractor fake;
    auto answer = request("a\\b/c:d", exe("game.exe"), fake);
    ASSERT_TRUE(answer);
    // All three separators become underscores, a_b_c_d; a slash left in the name would put the
    // file in a subfolder.
    EXPECT_EQ(answer->parent_path(), cache());
    EXPECT_EQ(names_in(cache()), std::vector<std::string> { answer->filename().string() });
}

TEST_F(IconCache, ACacheFolderThatCannotBeMadeIsTheOnlyError)
{
    temp.write("custom", { 'x' }); // a file where the custom folder should be
    FakeExtractor fake;
    auto answer = cached_exe_icon(custom(), "game", exe("game.exe"), fake.function());
    ASSERT_FALSE(answer.ok());
    // ENOTDIR, because a component of the cache path is an ordinary file.
    EXPECT_EQ(answer.error().message(), std::generic_category().message(ENOTDIR));
    // The folder is made before anything is extracted, so no work is wasted when the result could
    // not be stored.
    EXPECT_EQ(*fake.calls, 0);
    EXPECT_FALSE(icon_cache_path(custom(), "game", "x").ok());
}

TEST_F(IconCache, TheRealReaderWritesAPngOfTheIcon)
{
    auto path = temp.write("app.exe", pe_with_icon({ solid_dib({ 0, 0, 255, 255 }, 48) }).bytes);
    // Without an extractor argument the real reader is used, so this goes from a PE file to a PNG
    // on disk.
    auto answer = cached_exe_icon(custom(), "app", path.string());
    ASSERT_TRUE(answer.ok());
    ASSERT_TRUE(*answer);
    auto icon = decode(read_file(**answer));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 48u);
    EXPECT_EQ(icon->at(10, 10), (Rgba { 0, 0, 255, 255 }));

    // A folder exists, so it passes the path check, but it cannot be read as an icon file. That is
    // an empty answer and not an error.
    auto folder = cached_exe_icon(custom(), "folder", temp.path().string());
    ASSERT_TRUE(folder.ok());
    EXPECT_FALSE(*folder);
}

// Requests for the same id and path share one temporary name. Each must still answer the
// path of a complete file: none may rename another's temporary while it is being written.
TEST_F(IconCache, ConcurrentRequestsForOneIconEachGetACompleteFile)
{
    FakeExtractor fake;
    // At 1 MiB a write takes long enough for the threads to overlap, and a half-written file shows
    // by its size.
    fake.answer = Bytes(1 << 20, 0x5a);
    auto path = exe("game.exe");
    fs::path target = cache() / cache_file_name("game", path);
    std::atomic<int> failures { 0 };
    for (int round = 0; round < 10; ++round) {
        // Each round has to start without the cached file, or the threads would only read it. In
        // the first round there is nothing to remove, hence the ignored error.
        std::error_code ignored;
        fs::remove(target, ignored);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                auto answer = cached_exe_icon(custom(), "game", path, fake.function());
                // The file is read at once, while other threads may still be working, so a path
                // answered too early is caught here. Failures are counted atomically and checked
                // after the joins.
                if (!answer.ok() || !*answer || read_file(**answer).size() != fake.answer->size())
                    ++failures;
            });
        }
        for (auto& thread : threads)
            thread.join();
    }
    EXPECT_EQ(failures, 0);
    // Only the final file is left after ten rounds; no thread left its temporary behind.
    EXPECT_EQ(names_in(cache()), std::vector<std::string> { target.filename().string() });
}

} // namespace
