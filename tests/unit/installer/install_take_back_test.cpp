// What an install leaves when it fails or is cut short: the folder wholly one version
// with records naming it, and nothing of the install's own beside it.
#include "installer/install.h"
#include "installer/install_recovery.h"
#include "installer/manifest.h"
#include "installer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace vendelo;
using namespace vendelo::installer;
using test_support::Installer;
using test_support::killed_while_installing;
using test_support::PackageEntry;
using test_support::TestEnv;
using test_support::tree_content;
using test_support::version_entries;
using test_support::write_package;
namespace fs = std::filesystem;

namespace {

constexpr auto exec_bit = fs::perms::owner_exec;

InstallOptions options_for(const fs::path& pkg, const fs::path& folder, bool by_hand)
{
    // By hand: the installer window's choices; else what the automatic update passes.
    return { pkg.string(), folder.string(), by_hand, by_hand, std::nullopt, !by_hand };
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// No journal waits, and nothing of the install (staging, what it replaced) lies beside
// the folder.
void expect_nothing_left_over(Installer& t)
{
    EXPECT_EQ(names_in(t.folder.parent_path()), std::vector<std::string> { t.folder.filename().string() });
    auto journals = journal_folder(t.app);
    ASSERT_TRUE(journals.has_value());
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(*journals, ec))
        EXPECT_NE(e.path().extension(), ".journal") << e.path();
}

// The file beside the uninstall entry that lists what the package wrote.
fs::path install_record_file(Installer& t)
{
    std::string key = win_uninstall::package_key("com.test.game");
    std::string name = key.substr(key.rfind('\\') + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return *journal_folder(t.app) / (name + ".json");
}

// Writes to HKCU fail (the fixed temporary cannot be made) while reads still work.
fs::path block_registry_writes(Installer& t)
{
    fs::path blocker = t.env.registry_dir / "HKCU.json.tmp";
    TestEnv::write_file(blocker / "in-the-way", "x");
    return blocker;
}

} // namespace

// v2 over v1 fails after its files moved in: the folder goes back to exactly what v1 and
// the user left (files both carry, bin/game still runnable, v2's new files gone, v1-only
// files and the user's own kept) and the library and the uninstall entry still say v1,
// whether the user reinstalled by hand or the automatic update ran. A later start has
// nothing to mend.
TEST(InstallPackage, AFailureAfterTheMoveLeavesTheEarlierInstallWhole)
{
    struct Failure {
        std::string name;
        std::function<fs::path(Installer&)> cause; // answers what to clear afterwards
        std::string error;                         // how the answer begins
    };
    const Failure failures[] = {
        { "uninstall entry not writable", block_registry_writes, "failed to write the uninstall entry: " },
        { "install record not writable",
            [](Installer& t) {
                fs::path file = install_record_file(t); // v1's, replaced by a folder
                fs::remove(file);
                fs::create_directories(file / "in-the-way");
                return file;
            },
            "failed to write the uninstall entry: " },
        { "library not writable",
            [](Installer& t) {
                fs::path lock = t.custom_dir() / "data.velk.lock"; // a folder: the lock cannot be taken
                fs::remove(lock);
                TestEnv::write_file(lock / "in-the-way", "x");
                return lock;
            },
            "" },
        { "post-install script fails",
            [](Installer&) {
                setenv("PS_EXIT", "1", 1);
                return fs::path();
            },
            "script exited with status exit code: 1" },
    };
    for (const auto& failure : failures) {
        for (bool by_hand : { true, false }) {
            SCOPED_TRACE(failure.name + (by_hand ? ", reinstall by hand" : ", automatic update"));
            Installer t;
            TestEnv::write_file(t.folder / "saves/world1.dat", "my world"); // the user's folder
            fs::path v1 = t.env.root / "v1.vdpkg", v2 = t.env.root / "v2.vdpkg";
            auto v1_entries = version_entries(1), v2_entries = version_entries(2);
            for (auto* entries : { &v1_entries, &v2_entries })
                entries->front().content += "shortcuts\n  desktop true\n  start_menu true\n";
            v2_entries.front().content += "post_install Write-Host done\n";
            write_package(v1, v1_entries);
            write_package(v2, v2_entries);
            ASSERT_TRUE(t.run(options_for(v1, t.folder, by_hand)).ok());
            TestEnv::write_file(t.folder / "data/f0", "my edit"); // a file both versions carry
            auto before = tree_content(t.folder);

            fs::path blocker = failure.cause(t);
            auto status = t.run(options_for(v2, t.folder, by_hand));
            unsetenv("PS_EXIT");
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error().message().rfind(failure.error, 0), 0u) << status.error().message();

            EXPECT_EQ(tree_content(t.folder), before);
            EXPECT_EQ(TestEnv::read_file(t.folder / "bin/game"), "#!/bin/sh\n# v1\n");
            EXPECT_EQ(fs::status(t.folder / "bin/game").permissions() & exec_bit, exec_bit);
            EXPECT_EQ(TestEnv::read_file(t.folder / "data/f0"), "my edit");
            EXPECT_FALSE(fs::exists(t.folder / "data/only-in-v2"));
            EXPECT_EQ(TestEnv::read_file(t.folder / "only-in-v1"), "v1");
            expect_nothing_left_over(t);

            if (!blocker.empty())
                fs::remove_all(blocker);
            auto item = t.item();
            ASSERT_TRUE(item.has_value());
            EXPECT_EQ(item->version, "v1");
            EXPECT_EQ(t.entry_value("DisplayVersion"), "v1");
            EXPECT_EQ(t.entry_value("InstallLocation"), t.folder.string());
            EXPECT_EQ(fs::exists(t.env.home / "Desktop/Test Game.desktop"), by_hand); // v1's, kept

            ::testing::internal::CaptureStderr();
            recover_interrupted_installs(t.app);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(tree_content(t.folder), before);
        }
    }
}

// Links the user had in the folder, which the move replaced by the package's file and
// folder, are links again after a failed install, and what they lead to is untouched.
TEST(InstallPackage, AFailedInstallPutsBackTheLinksItReplaced)
{
    Installer t;
    fs::path outside = t.env.root / "outside";
    TestEnv::write_file(outside / "notes.txt", "outside notes");
    fs::create_directories(t.folder);
    fs::create_symlink(outside / "notes.txt", t.folder / "readme.txt");
    fs::create_directory_symlink(outside, t.folder / "data");
    auto before = tree_content(t.folder);
    block_registry_writes(t);
    auto pkg = t.package({ { "manifest.velk", test_support::manifest_text() }, { "files/readme.txt", "package readme" },
        { "files/data/", "", true }, { "files/data/level.txt", "package level" } });
    ASSERT_FALSE(t.install(pkg, false, false).ok());
    EXPECT_EQ(tree_content(t.folder), before);
    EXPECT_EQ(tree_content(outside), (std::map<std::string, std::string> { { "notes.txt", "outside notes" } }));
    expect_nothing_left_over(t);
}

// What a failed install of v2 over v1 had done when it was cut short putting the folder
// back: bin/game and data/f0 still v2 (v1's kept aside), data/only-in-v2 still there.
void cut_short_while_putting_back(Installer& t)
{
    fs::path staging = t.folder.parent_path() / ".Test Game.vendelo-staging-1-1";
    fs::path replaced = t.folder.parent_path() / ".Test Game.vendelo-staging-1-1.replaced";
    for (const char* name : { "bin/game", "data/f0" }) {
        fs::create_directories((replaced / name).parent_path());
        fs::rename(t.folder / name, replaced / name);
        TestEnv::write_file(t.folder / name, "v2");
    }
    TestEnv::write_file(t.folder / "data/only-in-v2", "v2");
    Manifest v2 = manifest_from_velk(version_entries(2).front().content).value();
    auto journals = journal_folder(t.app);
    ASSERT_TRUE(journals.has_value());
    TestEnv::write_file(*journals / "1-1.journal",
        Json { { "state", "restoring" }, { "folder", t.folder.string() }, { "staging", staging.string() },
            { "record", recovery_record(v2, false, false, { "bin/", "bin/game" }, {}) },
            { "added", { "data/only-in-v2", "../../outside" } } }
            .dump());
}

// The next start puts back the rest (what it replaced comes back, what it added goes)
// and writes no record.
TEST(InstallRecovery, AnInstallCutShortWhilePuttingTheFolderBackIsPutBack)
{
    Installer t;
    ASSERT_TRUE(t.install(t.package(version_entries(1)), false, false).ok());
    auto v1_tree = tree_content(t.folder);
    cut_short_while_putting_back(t);
    TestEnv::write_file(t.env.root / "outside", "not the install's");

    ::testing::internal::CaptureStderr();
    recover_interrupted_installs(t.app);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("putting the folder back: put back"), std::string::npos) << log;
    EXPECT_EQ(tree_content(t.folder), v1_tree);
    EXPECT_EQ(fs::status(t.folder / "bin/game").permissions() & exec_bit, exec_bit);
    EXPECT_EQ(TestEnv::read_file(t.env.root / "outside"), "not the install's"); // a name that climbs out: ignored
    expect_nothing_left_over(t);
    ASSERT_TRUE(t.item().has_value());
    EXPECT_EQ(t.item()->version, "v1");
}

// A later install into the folder before any start (another process) puts it back first:
// what the later package does not carry is v1's again, not the failed v2's.
TEST(InstallPackage, ALaterInstallPutsBackWhatAnEarlierFailedOneWasPuttingBack)
{
    Installer t;
    ASSERT_TRUE(t.install(t.package(version_entries(1)), false, false).ok());
    auto v1_tree = tree_content(t.folder);
    cut_short_while_putting_back(t);
    auto v3 = version_entries(3);
    v3.resize(3); // the manifest, bin/ and bin/game
    ::testing::internal::CaptureStderr();
    auto status = t.install(t.package(v3), false, false);
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_NE(log.find("did not finish is dropped"), std::string::npos) << log;
    auto expected = v1_tree;
    expected["bin/game"] = "#!/bin/sh\n# v3\n";
    EXPECT_EQ(tree_content(t.folder), expected);
    expect_nothing_left_over(t);
}

// A staged entry that cannot take its place (a file where a folder is, or the reverse) is
// found before anything moves: the whole tree stays as it was, the ones that come first
// in the move too.
TEST(InstallPackage, AnEntryThatCannotTakeItsPlaceMovesNothing)
{
    struct Case {
        std::map<std::string, std::string> tree; // the folder before the install
        std::string error;
    };
    const Case cases[] = {
        { { { "bin/game", "earlier" }, { "data/f0", "earlier" }, { "data/only-in-v2/mine.txt", "mine" } },
            "cannot put the file data/only-in-v2 in place of a folder" },
        { { { "bin/game", "earlier" }, { "data", "a file" } }, "cannot put the folder data in place of a file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Installer t;
        for (const auto& [name, content] : c.tree)
            TestEnv::write_file(t.folder / name, content);
        auto before = tree_content(t.folder);
        auto status = t.install(t.package(version_entries(2)), false, false);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message(), c.error);
        EXPECT_EQ(tree_content(t.folder), before);
        expect_nothing_left_over(t);
        EXPECT_FALSE(t.item().has_value());
        EXPECT_FALSE(t.has_entry());
    }
}

// A move that fails part-way while the program runs on (something took a folder's place)
// keeps its journal; once the way is free, the next start finishes it and records it.
TEST(InstallPackage, AMoveThatFailsPartWayIsFinishedAtTheNextStart)
{
    Installer t;
    fs::path v2 = t.env.root / "v2.vdpkg";
    write_package(v2, version_entries(2));
    ASSERT_TRUE(t.install(t.package(version_entries(1)), false, false).ok());
    fs::path aside = t.env.root / "data-aside";
    // Moved: bin, bin/game; next comes the data folder.
    auto status = t.run(options_for(v2, t.folder, false), [&](std::string_view step, uint64_t n) {
        if (step == "moved" && n == 2) {
            fs::rename(t.folder / "data", aside);
            TestEnv::write_file(t.folder / "data", "in the way");
        }
    });
    ASSERT_FALSE(status.ok());
    ASSERT_TRUE(t.item().has_value());
    EXPECT_EQ(t.item()->version, "v1");

    fs::remove(t.folder / "data");
    fs::rename(aside, t.folder / "data");
    ::testing::internal::CaptureStderr();
    recover_interrupted_installs(t.app);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("while moving files into place: finished"), std::string::npos) << log;

    auto tree = tree_content(t.folder);
    EXPECT_EQ(tree["bin/game"], "#!/bin/sh\n# v2\n");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tree["data/f" + std::to_string(i)], std::string(200 + i, 'c'));
    EXPECT_EQ(tree["data/only-in-v2"], "v2");
    EXPECT_EQ(tree["only-in-v1"], "v1");
    expect_nothing_left_over(t);
    ASSERT_TRUE(t.item().has_value());
    EXPECT_EQ(t.item()->version, "v2");
    EXPECT_EQ(t.entry_value("DisplayVersion"), "v2");
}

// A first install cut short while staging is undone at the next start: the folders it
// made go only while empty, and what came into them meanwhile stays.
TEST(InstallRecovery, UndoingACutInstallRemovesOnlyEmptyFoldersItMade)
{
    struct Case {
        std::string name;
        fs::path came_in; // relative to the test's root
        bool install_folder_stays;
    };
    const Case cases[] = {
        { "into the parent it made", "Games/Other Game/save", false },
        { "into the install folder", "Games/Test Game/notes.txt", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installer t;
        fs::path v1 = t.env.root / "v1.vdpkg";
        write_package(v1, version_entries(1));
        ASSERT_TRUE(killed_while_installing(t.app, v1, t.folder.string(), "staged", 5));
        TestEnv::write_file(t.env.root / c.came_in, "came in");

        ::testing::internal::CaptureStderr();
        recover_interrupted_installs(t.app);
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("while staging"), std::string::npos) << log;
        EXPECT_EQ(TestEnv::read_file(t.env.root / c.came_in), "came in");
        EXPECT_EQ(fs::exists(t.folder), c.install_folder_stays);
        EXPECT_EQ(names_in(t.env.root / "Games"),
            std::vector<std::string> { c.install_folder_stays ? "Test Game" : "Other Game" });
    }
}

// A failed first install removes the install folder it made; a parent it made goes only
// while empty, so what came into it meanwhile (another game's folder) stays.
TEST(InstallPackage, AFailedInstallRemovesParentsItMadeOnlyWhileEmpty)
{
    Installer t;
    auto pkg = t.package(
        { { "manifest.velk", test_support::manifest_text("post_install exit 1\n") }, { "files/bin/game", "x" } });
    setenv("PS_EXIT", "1", 1);
    auto status = t.run(options_for(pkg, t.folder, false), [&](std::string_view step, uint64_t) {
        if (step == "moved")
            TestEnv::write_file(t.env.root / "Games/Other Game/save", "came in");
    });
    unsetenv("PS_EXIT");
    ASSERT_FALSE(status.ok());
    EXPECT_FALSE(fs::exists(t.folder));
    EXPECT_EQ(TestEnv::read_file(t.env.root / "Games/Other Game/save"), "came in");
}
