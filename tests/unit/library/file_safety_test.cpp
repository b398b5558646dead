// data.velk is never lost: a file that did not read cleanly is moved aside before
// an edit writes over it, and several processes editing at once keep every edit
// that answered success.
#include "core/app.h"
#include "child_process.h"
#include "library/library_file.h"
#include "library/library_store.h"
#include "library/start_state.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace vendelo::library {
namespace {

using test::TempEnv;
namespace fs = std::filesystem;

// The id shapes the name and the path: "kept_2" gives "Item kept_2" and "/p/kept_2". The damage
// tests search the stored text for "Item kept_2" and for "type APP", so the name pattern and the
// App type here must change together with those searches.
Item hand_item(const std::string& id)
{
    Item item;
    item.id = id;
    item.name = "Item " + id;
    item.type = ItemType::App;
    item.gradient = { "#111111", "#222222" };
    item.install_path = "/p/" + id;
    item.added_at = 1000;
    return item;
}

// An edit in one go: modify hands the lambda the library, and the item replaces the first one with
// its id or is appended. The returned status is what the tests take as the acknowledgement of the
// edit.
Status add(App& app, const Item& item)
{
    return modify(app, [&](LibraryData& library) {
        replace_item_by_id(library, item);
        return Status {};
    });
}

// The folder must exist, or the directory iterator throws. The result is sorted because a
// directory is listed in no fixed order.
std::vector<fs::path> set_aside_files(const fs::path& dir)
{
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // With 0 as its last argument rfind can match only at the start of the name, so this is a
        // prefix test.
        if (entry.path().filename().string().rfind("data.velk.unreadable-", 0) == 0)
            out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The app is built on a folder below env's root, so env must be declared before it: members are
// built in that order and destroyed in reverse. The tests find the app's library at
// env.custom_dir().
class DamagedFile : public testing::Test {
protected:
    DamagedFile() : app(platform::Services { AppFolders { env.root() / "localappdata", {} } }) { fs::create_directories(env.custom_dir()); }

    std::string stored_text()
    {
        // "de" differs from the default "en", so a test can tell settings that were read from
        // settings that fell back to defaults.
        LibraryData library;
        library.settings.language = "de";
        library.items = { hand_item("kept_1"), hand_item("kept_2") };
        return library_text(library.settings, library.items).value();
    }

    // Only `text`, or a folder, at `file`: the copies earlier cases set aside are gone.
    void place(const fs::path& file, const std::string& text, bool folder)
    {
        // A copy set aside may be a folder with something in it, which a plain remove would
        // refuse.
        for (const auto& old : set_aside_files(env.custom_dir()))
            fs::remove_all(old);
        // The previous case may have left a file where a folder is wanted now, or the reverse, so
        // whatever is there goes first.
        fs::remove_all(file);
        if (folder)
            fs::create_directories(file / "inside");
        else
            TempEnv::write(file, text);
    }

    TempEnv env;
    App app;
};

TEST_F(DamagedFile, IsMovedAsideBeforeAnEditWritesOverIt)
{
    const fs::path file = env.custom_dir() / "data.velk";
    const std::string good = stored_text();
    std::string not_utf8 = good;
    // The byte 0xff occurs nowhere in valid UTF-8, so this one insertion spoils the text as a
    // whole and not just one item.
    not_utf8.insert(not_utf8.find("Item kept_2"), "\xff");
    std::string bad_field = good;
    // The 8 is the length of "type APP". The search stops at the first match, so the damage lands
    // in kept_1 and leaves kept_2 as it was.
    bad_field.replace(bad_field.find("type APP"), 8, "type TOOL");
    struct Case {
        const char* label;
        std::string text;
        bool folder = false;
    } cases[] = {
        { "not UTF-8", not_utf8 },
        { "a bad field", bad_field },
        { "cut short", good.substr(0, good.size() * 2 / 3) },
        { "cut before its items", good.substr(0, good.find("items\n")) },
        { "not a file", "", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        place(file, c.text, c.folder);

        testing::internal::CaptureStderr();
        ASSERT_TRUE(add(app, hand_item("new")).ok());
        std::string log = testing::internal::GetCapturedStderr();

        auto aside = set_aside_files(env.custom_dir());
        // Exactly one, since place() removed the copies of the case before.
        ASSERT_EQ(aside.size(), 1u);
        if (c.folder)
            EXPECT_TRUE(fs::is_directory(aside[0] / "inside"));
        else
            EXPECT_EQ(TempEnv::read(aside[0]), c.text) << "moved aside unchanged";
        // One newline means one log line for the whole edit; the next check wants the copy's file
        // name in it.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(aside[0].filename().string()), std::string::npos) << log;

        // the new file holds the edit and reads cleanly, so the next edit moves nothing
        auto read = read_library_file(file);
        EXPECT_FALSE(read.damage);
        ASSERT_FALSE(read.data.items.empty());
        // An item with a new id is appended, so the edit is last whatever was kept from the
        // damaged text.
        EXPECT_EQ(read.data.items.back().id, "new");
        ASSERT_TRUE(add(app, hand_item("newer")).ok());
        EXPECT_EQ(set_aside_files(env.custom_dir()).size(), 1u);
    }
}

// At the start, before anything reads it: the copy's path is recorded for the page, what
// read is saved back, and settings that did not read leave automatic installation off.
TEST_F(DamagedFile, IsSetAsideAtTheStartAndReportedWithItsPath)
{
    const fs::path file = env.custom_dir() / "data.velk";
    const std::string good = stored_text();
    std::string not_utf8 = good;
    not_utf8.insert(not_utf8.find("Item kept_2"), "\xff");
    std::string bad_item = good;
    bad_item.replace(bad_item.find("type APP"), 8, "type TOOL");
    std::string bad_setting = good;
    // The 25 is the length of "auto_install_updates true". The search relies on the stored default
    // being true.
    bad_setting.replace(bad_setting.find("auto_install_updates true"), 25, "auto_install_updates maybe");
    // settings_read and kept vary on their own: a bad item costs that item but not the settings,
    // while a bad setting costs the settings but neither item.
    struct Case {
        const char* label;
        std::string text;
        bool folder;
        bool settings_read;
        std::vector<std::string> kept;
    } cases[] = {
        { "not UTF-8", not_utf8, false, false, {} },
        { "a bad item", bad_item, false, true, { "kept_2" } },
        { "a bad setting", bad_setting, false, false, { "kept_1", "kept_2" } },
        { "not a file", "", true, false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        place(file, c.text, c.folder);

        testing::internal::CaptureStderr();
        set_aside_at_start(app);
        testing::internal::GetCapturedStderr();

        auto aside = set_aside_files(env.custom_dir());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(start_state(app).set_aside(), aside[0]);
        // All cases share one app, and the end of the case before turned this flag true. A false
        // here therefore comes from this run and is not left over.
        EXPECT_EQ(start_state(app).settings_read(), c.settings_read);
        if (!c.folder) {
            EXPECT_EQ(TempEnv::read(aside[0]), c.text);
        }
        auto read = read_library_file(file);
        EXPECT_FALSE(read.damage);
        std::vector<std::string> ids;
        for (const auto& item : read.data.items)
            ids.push_back(item.id);
        EXPECT_EQ(ids, c.kept);
        // The default is true, so false in the file that was saved back shows that unread settings
        // switch it off on purpose, not by falling back to defaults.
        EXPECT_EQ(read.data.settings.auto_install_updates, c.settings_read);
        if (c.settings_read) {
            EXPECT_EQ(read.data.settings.language, "de");
        }
        // Once settings have been saved, the stored ones count as read again.
        start_state(app).settings_saved();
        EXPECT_TRUE(start_state(app).settings_read());
    }
}

TEST_F(DamagedFile, AtTheStartAFileThatReadsOrNoFileIsLeftAlone)
{
    const fs::path file = env.custom_dir() / "data.velk";
    set_aside_at_start(app);
    EXPECT_FALSE(fs::exists(file));
    TempEnv::write(file, stored_text());
    // The write time is taken between two start runs: the first, with no file, must create none,
    // and the second, with a clean file, must not rewrite it.
    auto before = fs::last_write_time(file);
    set_aside_at_start(app);
    EXPECT_EQ(fs::last_write_time(file), before);
    // Not even locked: a clean start runs no load of its own.
    EXPECT_FALSE(fs::exists(env.custom_dir() / "data.velk.lock"));
    EXPECT_TRUE(set_aside_files(env.custom_dir()).empty());
    EXPECT_FALSE(start_state(app).set_aside());
    EXPECT_TRUE(start_state(app).settings_read());
}

TEST_F(DamagedFile, AnOlderSetAsideFileIsNeverReplaced)
{
    const fs::path file = env.custom_dir() / "data.velk";
    // Within one second both get the same time in their names.
    for (const char* text : { "first\xff", "second\xff", "third\xff" }) {
        TempEnv::write(file, text);
        // Makes sure the text does count as damaged, so that the edit below has something to move
        // aside.
        ASSERT_TRUE(read_library_file(file).damage);
        ASSERT_TRUE(add(app, hand_item("x")).ok());
    }
    // The three texts differ, so a copy written over another would leave fewer than three in the
    // set. Comparing contents also keeps the test free of how the copies are named or sorted.
    std::set<std::string> kept;
    for (const auto& path : set_aside_files(env.custom_dir()))
        kept.insert(TempEnv::read(path));
    EXPECT_EQ(kept, (std::set<std::string> { "first\xff", "second\xff", "third\xff" }));
}

TEST_F(DamagedFile, ACleanFileOrNoFileIsNotMoved)
{
    ASSERT_TRUE(add(app, hand_item("a")).ok()); // no file yet
    TempEnv::write(env.custom_dir() / "data.velk", stored_text());
    ASSERT_TRUE(add(app, hand_item("b")).ok());
    EXPECT_TRUE(set_aside_files(env.custom_dir()).empty());
    // kept_1, kept_2 and "b". The item "a" went when the stored text was written over the first
    // library.
    EXPECT_EQ(read_library_file(env.custom_dir() / "data.velk").data.items.size(), 3u);
}

// A text past the library file's bound (a small one here) is cut by the read; where
// the cut falls between two items the rest looks whole, yet it never counts as
// clean: a save moves it aside, unchanged, before writing the shorter library.
TEST_F(DamagedFile, ATextPastTheBoundIsMovedAsideBeforeASave)
{
    const fs::path file = env.custom_dir() / "data.velk";
    LibraryData library;
    for (int i = 0; i < 6; ++i)
        library.items.push_back(hand_item("item_" + std::to_string(i)));
    const std::string text = library_text(library.settings, library.items).value();
    // The offset where the fourth item begins. A bound of this many bytes ends the text right
    // after item_2, on a line boundary.
    const std::size_t after_third = text.find("  item_3\n");
    ASSERT_NE(after_third, std::string::npos);
    // Five bytes further the text ends in "  ite", a broken line of item_3. Both cuts must give
    // the same three items and the same damage.
    struct Case {
        const char* label;
        std::size_t bound;
    } cases[] = {
        { "cut between two items", after_third },
        { "cut in a line", after_third + 5 },
    };
    const catalog::Catalog no_titles;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& old : set_aside_files(env.custom_dir()))
            fs::remove_all(old);
        TempEnv::write(file, text);

        auto read = read_library_file(file, c.bound);
        ASSERT_TRUE(read.damage);
        EXPECT_EQ(read.data.items.size(), 3u);
        testing::internal::CaptureStderr();
        // The damage found by the read is passed on to the save, which moves the file aside
        // because of it.
        ASSERT_TRUE(save_library(env.custom_dir(), read.data, &no_titles, read.damage, c.bound).ok());
        std::string log = testing::internal::GetCapturedStderr();

        auto aside = set_aside_files(env.custom_dir());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(TempEnv::read(aside[0]), text) << "moved aside unchanged";
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("it is larger than a library file may be"), std::string::npos) << log;
        // The three items that are left fit the same bound, so this read is clean where the first
        // was not.
        auto again = read_library_file(file, c.bound);
        EXPECT_FALSE(again.damage);
        EXPECT_EQ(again.data.items, read.data.items);
    }
    // At the usual bound the same text is clean and whole.
    TempEnv::write(file, text);
    auto whole = read_library_file(file);
    EXPECT_FALSE(whole.damage);
    EXPECT_EQ(whole.data.items.size(), 6u);
}

// Writers in other processes (vendelo-cli runs) and in this one (the window) at
// once: every edit that answered success is in the final file.
TEST(SeveralProcesses, EveryAcknowledgedEditIsKept)
{
    TempEnv env;
    const fs::path local = env.root() / "localappdata";
    constexpr int processes = 5, rounds = 30;
    std::vector<test::ChildProcess> children;
    for (int p = 0; p < processes; ++p) {
        // The children get the same local folder as the app below, so all writers work on one
        // data.velk. Each child then waits for its input to close.
        children.push_back(test::ChildProcess::start(LIBRARY_EDIT_LOOP, { local.string(), "proc" + std::to_string(p), std::to_string(rounds) }));
        ASSERT_GT(children.back().pid, 0);
    }

    App app(platform::Services { AppFolders { local, {} } });
    std::set<std::string> acknowledged;
    std::vector<std::thread> window;
    std::mutex mutex;
    for (int t = 0; t < 2; ++t) {
        // t is copied because the loop changes it while the thread runs. The rest is taken by
        // reference and outlives the threads, which are joined below.
        window.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                Item item = hand_item("thread" + std::to_string(t) + "_" + std::to_string(r));
                if (add(app, item).ok()) {
                    // Both window threads and the main thread, which collects the children's
                    // output, insert into this set.
                    std::lock_guard lock(mutex);
                    acknowledged.insert(item.id);
                }
            }
        });
    }
    // All inputs are closed before any output is read, so the children run against each other and
    // not one after another.
    for (auto& child : children)
        child.close_input(); // all writers go
    for (auto& child : children) {
        // The output is read to its end before the wait, so a child is not left blocked on a full
        // pipe.
        std::string text = child.read_all();
        int status = child.wait();
        // A writer exits with 1 at its first failed edit, so 0 means that all its rounds were
        // acknowledged.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::lock_guard lock(mutex);
        // Takes complete lines only; a last piece without a newline is not counted as an
        // acknowledgement.
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            acknowledged.insert(text.substr(at, end - at));
    }
    for (auto& t : window)
        t.join();

    // (5 + 2) * 30 = 210 different ids. One failed edit anywhere would make the set smaller, so
    // this also checks that no writer was turned away.
    EXPECT_EQ(acknowledged.size(), size_t((processes + 2) * rounds));
    auto read = read_library_file(env.custom_dir() / "data.velk");
    EXPECT_FALSE(read.damage);
    std::set<std::string> stored;
    for (const auto& item : read.data.items)
        stored.insert(item.id);
    std::vector<std::string> lost;
    // Needs both ranges sorted, which the sets give. It yields the ids acknowledged but not
    // stored.
    std::set_difference(acknowledged.begin(), acknowledged.end(), stored.begin(), stored.end(), std::back_inserter(lost));
    EXPECT_TRUE(lost.empty()) << lost.size() << " acknowledged edits lost, first " << (lost.empty() ? "" : lost[0]);
    EXPECT_TRUE(set_aside_files(env.custom_dir()).empty());
}

} // namespace
} // namespace vendelo::library
