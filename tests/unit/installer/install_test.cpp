/*
 * Runs package installs against an `Installer` fixture and checks the events sent, the files on
 * disk, the library item, the uninstall entry in the registry and the shortcuts. Most tests build
 * a small package, install it through `t.install` or `install_package`, then read back what the
 * run left. Failing installs are held to leaving things as they were, with the folders they made
 * gone and earlier records still in place. The tests with killed processes or handwritten journals
 * add a second stage: `recover_interrupted_installs` plays the next start, and its log on stderr
 * is part of the checked result. Tests that change the clock, the free space figure or the hook
 * after each entry do so through `InstallEnvironment`.
 */
#include "installer/extraction.h"
#include "installer/install.h"
#include "installer/install_progress.h"
#include "installer/install_recovery.h"
#include "installer/manifest.h"
#include "installer/staging.h"
#include "installer/password.h"
#include "install_fixture.h"
#include "installer_fixture.h"
#include "library/library_store.h"
#include "package_builder.h"
#include "support/eventually.h"
#include "platform/free_space.h"
#include "platform/registry_store.h"
#include "uninstall/win_uninstall.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vendelo;
using namespace vendelo::installer;
using test_support::AppFixture;
using test_support::Installer;
using test_support::killed_while_installing;
using test_support::manifest_text;
using test_support::PackageEntry;
using test_support::TestEnv;
using test_support::tree_content;
using test_support::tree_of;
using test_support::version_entries;
using test_support::write_package;
namespace fs = std::filesystem;

namespace {

// Takes the first string by value, so appending changes a private copy and nested calls can build
// a longer name in steps.
std::string join(std::string a, const std::string& b)
{
    a.append(b);
    return a;
}

// Every payload names the package's item (the test packages' id unless given).
std::string progress(std::string_view step, std::string_view pct, std::string_view message, bool done = false,
    std::string_view error = "", std::string_view id = "com.test.game")
{
    // The payload is built as text because the tests compare whole strings, so key order and
    // number format count too. `pct` is pasted in unquoted, which lets a test state exact digits
    // such as 0.17500001. Message, error and id go through `Json` for quoting, and an empty error
    // becomes null.
    std::string text = "{\"step\":\"" + std::string(step) + "\",\"pct\":" + std::string(pct) + ",\"message\":"
        + Json(std::string(message)).dump() + ",\"done\":" + (done ? "true" : "false") + ",\"error\":"
        + (error.empty() ? std::string("null") : Json(std::string(error)).dump()) + ",\"id\":" + Json(std::string(id)).dump() + "}";
    return text;
}

} // namespace

// A complete run with both scripts, both shortcuts, a folder entry and a name with a backslash in
// it. It pins the exact order of events, then checks each place the install writes to.
TEST(InstallPackage, FullInstallEventsFilesLibraryRegistryShortcuts)
{
    Installer t;
    // The name "files/data\readme.txt" mixes separators and must still land in data/readme.txt.
    // The entry "files/empty/" holds nothing, so its folder exists afterwards only if folder
    // entries are created in their own right.
    auto pkg = t.package({ { "manifest.velk", manifest_text("pre_install Write-Host pre\npost_install Write-Host post\n") },
        { "files/bin/", "", true }, { "files/bin/game", "#!/bin/sh\n" }, { "files/data\\readme.txt", "hello" },
        { "files/empty/", "", true } });
    auto status = t.install(pkg);
    ASSERT_TRUE(status.ok()) << status.error().full_text();

    // Extraction covers the range from 0.1 to 0.85, so its last event stands at 0.1 + 0.75 = 0.85.
    // Just one event for a single entry appears here, because the others are held back by the
    // throttle.
    EXPECT_EQ(t.sink->texts("install-progress"),
        (std::vector<std::string> {
            progress("preparing", "0.0", "Reading package manifest..."),
            progress("pre_install", "0.05", "Running pre-install script..."),
            progress("extracting", "0.1", "Extracting files..."),
            progress("extracting", "0.85", "empty/"),
            progress("shortcuts", "0.87", "Creating shortcuts..."),
            progress("post_install", "0.93", "Running post-install script..."),
            progress("registering", "0.97", "Registering in library..."),
            progress("done", "1.0", "", true),
        }));
    // "library-changed" comes after the record and before "done".
    auto events = t.sink->events();
    // The size is asserted first because the next line counts back from the end of the list.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].first, "library-changed");

    EXPECT_EQ(TestEnv::read_file(t.folder / "bin/game"), "#!/bin/sh\n");
    EXPECT_EQ(TestEnv::read_file(t.folder / "data/readme.txt"), "hello");
    // Only the manifest's program becomes runnable.
    auto exec_bits = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // The mask drops the read and write bits, so the test does not depend on the umask for those.
    // The program needs all three execute bits, and the text file must have none of them.
    EXPECT_EQ(fs::status(t.folder / "bin/game").permissions() & exec_bits, exec_bits);
    EXPECT_EQ(fs::status(t.folder / "data/readme.txt").permissions() & exec_bits, fs::perms::none);
    EXPECT_TRUE(fs::is_directory(t.folder / "empty"));

    auto calls = t.env.powershell_calls();
    // One PowerShell call per script, in order: pre-install first, post-install second. The script
    // text is the fourth argument, after the switches.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string> { "-NoProfile", "-NonInteractive", "-Command", "Write-Host pre" }));
    EXPECT_EQ(calls[1][3], "Write-Host post");

    auto item = t.item();
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->name, "Test Game");
    EXPECT_EQ(item->type, library::ItemType::Game);
    // The library points at the program itself, while InstallLocation in the registry below holds
    // the folder. An uninstall needs the folder, a launch needs the program.
    EXPECT_EQ(item->install_path, (t.folder / "bin/game").string());
    EXPECT_EQ(item->source, "store");
    EXPECT_EQ(item->version, "v1");
    EXPECT_EQ(item->gradient, (std::array<std::string, 2> { "#112233", "#445566" }));
    EXPECT_FALSE(item->auto_update);

    std::string key = win_uninstall::package_key("com.test.game");
    EXPECT_EQ(t.registry.read_string(platform::Hive::CurrentUser, key, "DisplayIcon"), (t.folder / "bin/game").string());
    EXPECT_EQ(t.registry.read_string(platform::Hive::CurrentUser, key, "InstallLocation"), t.folder.string());
    // The launcher path is quoted so that a blank in it does not split the command. The link after
    // it carries the item id.
    EXPECT_EQ(t.registry.read_string(platform::Hive::CurrentUser, key, "UninstallString"),
        "\"" + t.launcher.string() + "\" vendelo://uninstall/com.test.game");

    EXPECT_TRUE(fs::exists(t.folder / "Uninstall Test Game.desktop"));
    EXPECT_TRUE(fs::exists(t.env.home / "Desktop/Test Game.desktop"));
    EXPECT_TRUE(fs::exists(t.env.home / ".local/share/applications/Quorvane/Test Game.desktop"));
}

// An entry belongs to the installed tree only if its name lies below "files/". A top-level
// "readme" and a plain file called "files" are passed over, yet the install succeeds and is
// recorded.
TEST(InstallPackage, EntriesOutsideTheTreeInstallNothingButStillRecord)
{
    Installer t;
    t.threads = 8;
    auto pkg = t.package({ { "manifest.velk", manifest_text("", "") }, { "readme", "x" }, { "files", "y" } });
    ASSERT_TRUE(t.install(pkg, false, false).ok());
    auto texts = t.sink->texts("install-progress");
    // The five events are preparing, the start of extraction, the last extraction event,
    // registering and done. With empty scripts and both shortcuts off, those steps send nothing.
    ASSERT_EQ(texts.size(), 5u);
    // The count takes in the manifest and the two entries that were passed over, hence 3/3. No
    // path inside the folder is at hand for the last one, so the message falls back to the count.
    EXPECT_EQ(texts[2], progress("extracting", "0.85", "3/3 files"));
    EXPECT_EQ(texts[3], progress("registering", "0.97", "Registering in library..."));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(t.folder))
        names.push_back(e.path().filename().string());
    // The uninstall shortcut is written even though the desktop and start menu shortcuts were both
    // declined.
    EXPECT_EQ(names, std::vector<std::string> { "Uninstall Test Game.desktop" });
}

// Fifty entries go through four workers while no time passes for the throttle. The final event
// must get out regardless, or the progress bar would stop short of 0.85.
TEST(InstallPackage, ThrottleWithAFrozenClockGivesOnlyTheLastEvent)
{
    Installer t;
    t.threads = 4;
    std::vector<PackageEntry> entries { { "manifest.velk", manifest_text() } };
    for (int i = 0; i < 49; ++i)
        entries.push_back({ join("files/f", std::to_string(i)), std::to_string(i) });
    ASSERT_TRUE(t.install(t.package(entries), false, false).ok());
    int extracting = 0;
    std::string last;
    for (const auto& text : t.sink->texts("install-progress")) {
        // The opening "Extracting files..." event has the same step name and is not throttled, so
        // it is left out of the count.
        if (text.find("\"extracting\"") != std::string::npos && text.find("Extracting files") == std::string::npos) {
            ++extracting;
            last = text;
        }
    }
    EXPECT_EQ(extracting, 1);
    EXPECT_NE(last.find("\"pct\":0.85,"), std::string::npos) << last;
    // Suppressed events must not mean skipped files: each of the 49 files holds its own number,
    // which would also show contents swapped between workers.
    for (int i = 0; i < 49; ++i)
        EXPECT_EQ(TestEnv::read_file(t.folder / join("f", std::to_string(i))), std::to_string(i));
}

// The counterpart to the frozen clock: with enough time between reads, the throttle lets an event
// through for each of the ten entries.
TEST(InstallPackage, AdvancingClockEmitsForEveryEntry)
{
    Installer t;
    std::vector<PackageEntry> entries { { "manifest.velk", manifest_text() } };
    for (int i = 0; i < 9; ++i)
        entries.push_back({ join("files/f", std::to_string(i)), "x" });
    auto pkg = t.package(entries);
    InstallOptions options { pkg.string(), t.folder.string(), false, false, std::nullopt, false };
    InstallEnvironment environment;
    // One worker handles the entries in package order, which makes the messages at fixed positions
    // below predictable.
    environment.hardware_threads = 1;
    std::atomic<int> tick { 0 };
    // Each read moves the clock on by 150 ms, giving 0, 150, 300 and so on. The counter is atomic
    // because the clock may be read from a worker thread, and it is captured by reference, so it
    // has to outlive the install.
    environment.clock = [&] { return std::chrono::steady_clock::time_point {} + std::chrono::milliseconds(150 * tick++); };
    ASSERT_TRUE(install_package(t.app, options, environment).ok());
    auto texts = t.sink->texts("install-progress");
    // preparing, Extracting files..., 10 entries, registering, done
    ASSERT_EQ(texts.size(), 14u);
    // The manifest is the first of ten entries: 0.1 + 0.75 * 1/10 = 0.175, which single precision
    // prints as 0.17500001. The second entry gives 0.1 + 0.75 * 2/10 = 0.25 and is reported by its
    // path within the folder, "f0".
    EXPECT_EQ(texts[2], progress("extracting", "0.17500001", "1/10 files"));
    EXPECT_EQ(texts[3], progress("extracting", "0.25", "f0"));
}

// Breaks the install at one step after another, from reading the manifest to saving the library.
// Whatever the step, the same checks follow: no item, no uninstall entry, no "done" event, and the
// folder in the state it had before.
TEST(InstallPackage, FailingStepsLeaveNoRecordAndNoEntry)
{
    // One way to fail. An empty `error` means the text is not compared, `error_event` tells
    // whether the last progress event has the step "error", and `prepare` spoils the surroundings
    // after the package is written and before the install starts.
    struct Case {
        std::string name;
        std::vector<PackageEntry> entries;
        std::string error;
        bool error_event;
        bool folder_left; // a folder the installation made is removed when it fails
        std::function<void(Installer&)> prepare;
    };
    // This text is looked up in the raw package bytes, so the entries that hold it are stored
    // without compression. It must not occur earlier in the archive.
    const std::string corrupt_marker = "CORRUPT-ME-PLEASE";
    std::vector<Case> cases = {
        { "no manifest", { { "files/a", "x" } }, "manifest.velk/json not found in package", false, false, {} },
        { "pre-install fails", { { "manifest.velk", manifest_text("pre_install exit 1\n") }, { "files/a", "x" } },
            "script exited with status exit code: 1", false, false,
            [](Installer& t) { setenv("PS_EXIT", "1", 1); (void)t; } },
        { "post-install fails", { { "manifest.velk", manifest_text("post_install exit 3\n") }, { "files/a", "x" } },
            "script exited with status exit code: 3", false, false,
            [](Installer& t) { setenv("PS_EXIT", "3", 1); (void)t; } },
        { "no PowerShell", { { "manifest.velk", manifest_text("pre_install x\n") }, { "files/a", "x" } },
            "failed to launch PowerShell", false, false,
            [](Installer& t) { fs::remove(t.env.bin / "powershell"); setenv("PATH", t.env.bin.c_str(), 1); } },
        { "folder cannot be made", { { "manifest.velk", manifest_text() }, { "files/a", "x" } },
            "failed to create install directory", false, false,
            [](Installer& t) { TestEnv::write_file(t.env.root / "Games", "a file"); } },
        { "damaged entry", { { "manifest.velk", manifest_text() }, { "files/a", corrupt_marker, false, zip::Method::Stored } },
            "", true, false, {} },
        { "damaged entry, folder there before",
            { { "manifest.velk", manifest_text() }, { "files/a", corrupt_marker, false, zip::Method::Stored } }, "",
            true, true, [](Installer& t) { TestEnv::write_file(t.folder / "a", "the earlier a"); } },
        { "library cannot be saved", { { "manifest.velk", manifest_text() }, { "files/a", "x" } }, "", false, false,
            [](Installer& t) { TestEnv::write_file(t.custom_dir() / "games", "a file where the art folder goes"); } },
        { "executable climbs out", { { "manifest.velk", manifest_text("", "../../outside") }, { "files/a", "x" } },
            "invalid executable path in manifest", false, false, {} },
        { "executable absolute", { { "manifest.velk", manifest_text("", "/usr/bin/x") }, { "files/a", "x" } },
            "invalid executable path in manifest", false, false, {} },
        { "executable with a drive", { { "manifest.velk", manifest_text("", "C:\\Windows\\x.exe") }, { "files/a", "x" } },
            "invalid executable path in manifest", false, false, {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installer t;
        auto pkg = t.package(c.entries);
        // The prefix test matches both damaged cases, with and without an earlier folder.
        if (c.name.rfind("damaged entry", 0) == 0) {
            std::string bytes = TestEnv::read_file(pkg);
            // Changes the first letter, giving XORRUPT-ME-PLEASE. The length stays the same, so
            // the archive still opens and the fault shows only when the entry's content is checked
            // against its CRC.
            bytes[bytes.find(corrupt_marker)] = 'X';
            TestEnv::write_file(pkg, bytes);
        }
        if (c.prepare)
            c.prepare(t);
        auto status = t.install(pkg);
        ASSERT_FALSE(status.ok());
        if (!c.error.empty()) {
            EXPECT_EQ(status.error().message(), c.error);
        }
        // The error event, where one is due, must be the last one and carry the same text as the
        // returned error. The interface and the caller are then told the same thing.
        auto texts = t.sink->texts("install-progress");
        bool has_error_event = !texts.empty() && texts.back().find("\"step\":\"error\"") != std::string::npos;
        EXPECT_EQ(has_error_event, c.error_event);
        if (c.error_event) {
            EXPECT_EQ(texts.back(), progress("error", "0.0", "", false, status.error().message()));
        }
        for (const auto& text : texts)
            EXPECT_EQ(text.find("\"done\":true"), std::string::npos);
        // A folder the install made goes away again, one that was there before stays. Removing the
        // folder in both cases would delete the user's files.
        EXPECT_EQ(fs::is_directory(t.folder), c.folder_left);
        if (c.folder_left) {
            // Staged, never moved in: the earlier tree is as it was, nothing left beside it.
            EXPECT_EQ(TestEnv::read_file(t.folder / "a"), "the earlier a");
            // The parent folder holds exactly one name, the install folder. A staging folder left
            // beside it would make the count two.
            EXPECT_EQ(std::distance(fs::directory_iterator(t.folder.parent_path()), fs::directory_iterator()), 1);
        } else if (c.name != "folder cannot be made") {
            EXPECT_FALSE(fs::exists(t.env.root / "Games")); // its parent was made by the installation too
        }
        EXPECT_FALSE(t.has_entry());
        EXPECT_FALSE(fs::exists(t.folder / "Uninstall Test Game.desktop"));
        EXPECT_TRUE(t.sink->texts("library-changed").empty());
        // The variable belongs to the whole process, so it would carry over into the next case and
        // make that one's scripts fail as well.
        unsetenv("PS_EXIT");
    }
}

// Everything a package can be refused for is found before anything is written: no
// script runs, no folder, file or shortcut appears.
TEST(InstallPackage, RefusalsBeforeAnythingIsWritten)
{
    // One reason for refusal. Without `free_bytes` the real disk is measured; with it, the test
    // answers for the disk.
    struct Case {
        std::string name;
        std::vector<PackageEntry> entries;
        std::string error;
        std::optional<uint64_t> free_bytes;
    };
    // 8 << 20 is 8388608 bytes. With the four bytes of "1234" the package needs 8388612, and the
    // last case offers one byte less than that, 8388611.
    const std::string zeros(8 << 20, '\0'); // a few kilobytes once compressed
    const std::string scripts = "pre_install Write-Host pre\npost_install Write-Host post\n";
    // The id is passed with its velk quotes, since a blank or a leading # would otherwise be read
    // as syntax and not reach the check on the id.
    auto with_id = [&](const std::string& id) { return manifest_text(scripts, "bin/game", id); };
    // Duplicates are judged by the path an entry resolves to, not by its spelling:
    // "files\bin\game" meets "files/bin/game", and "files/d/../a" meets "files/a". A file and a
    // folder that resolve to one path clash too.
    std::vector<Case> cases = {
        { "id with a blank", { { "manifest.velk", with_id("\"com.test game\"") }, { "files/bin/game", "x" } },
            "cannot save the library: the item id \"com.test game\" cannot be stored", std::nullopt },
        { "id a velk comment", { { "manifest.velk", with_id("\"#x\"") }, { "files/bin/game", "x" } },
            "cannot save the library: the item id \"#x\" cannot be stored", std::nullopt },
        { "two entries, one file (separators)",
            { { "manifest.velk", manifest_text(scripts) }, { "files/bin/game", "one" }, { "files\\bin\\game", "two" } },
            "duplicate entry in package: bin/game", std::nullopt },
        { "two entries, one file (dot-dot)",
            { { "manifest.velk", manifest_text(scripts) }, { "files/a", "one" }, { "files/d/../a", "two" } },
            "duplicate entry in package: a", std::nullopt },
        { "a file and a folder of one name",
            { { "manifest.velk", manifest_text(scripts) }, { "files/a", "one" }, { "files/a/", "", true } },
            "duplicate entry in package: a", std::nullopt },
        { "declared sizes beyond the free space",
            { { "manifest.velk", manifest_text(scripts) }, { "files/big", zeros }, { "files/small", "1234" } },
            "not enough disk space: the package needs 8388612 bytes, 8388611 bytes are free", 8388611 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installer t;
        t.threads = 2;
        auto pkg = t.package(c.entries);
        // Both shortcuts are asked for and the manifests carry scripts, so the absence of
        // shortcuts and script calls below means that the refusal came first.
        InstallOptions options { pkg.string(), t.folder.string(), true, true, std::nullopt, false };
        InstallEnvironment environment;
        environment.hardware_threads = t.threads;
        if (c.free_bytes)
            environment.free_space = [&](const fs::path&) -> Result<uint64_t> { return *c.free_bytes; };
        auto status = install_package(t.app, options, environment);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message(), c.error);
        // The pre-install script is the first step with an outside effect, so an empty call list
        // shows that the refusal came before it.
        EXPECT_TRUE(t.env.powershell_calls().empty());
        EXPECT_FALSE(fs::exists(t.env.root / "Games"));
        EXPECT_FALSE(fs::exists(t.env.home / "Desktop/Test Game.desktop"));
        EXPECT_FALSE(fs::exists(t.env.home / ".local/share/applications/Quorvane"));
        EXPECT_FALSE(t.has_entry("com.test game"));
    }
}

// Pins what the needed size is made of and where the limit lies: one byte too few refuses the
// install, the exact size is enough.
TEST(InstallPackage, FreeSpaceCountsEveryEntryWhole)
{
    Installer t;
    // The sum is 1000 + 600 = 1600. Folder entries add nothing, and neither does the manifest, as
    // it is not installed. The folder d is named twice with different separators, which is allowed
    // for folders, unlike for files.
    auto pkg = t.package({ { "manifest.velk", manifest_text() }, { "files/", "", true }, { "files/d/", "", true },
        { "files\\d\\", "", true }, { "files/d/a", std::string(1000, 'a') }, { "files/b", std::string(600, 'b') } });
    std::vector<fs::path> asked;
    uint64_t free_bytes = 1599;
    InstallOptions options { pkg.string(), t.folder.string(), false, false, std::nullopt, false };
    InstallEnvironment environment;
    // Both locals are captured by reference: `asked` collects the folders the install inquires
    // about, and a later change to `free_bytes` alters the answer without building a new
    // environment.
    environment.free_space = [&](const fs::path& where) -> Result<uint64_t> {
        asked.push_back(where);
        return free_bytes;
    };
    auto refused = install_package(t.app, options, environment);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "not enough disk space: the package needs 1600 bytes, 1599 bytes are free");
    // The question is asked once, and about the install folder itself, even though that folder
    // does not exist yet.
    EXPECT_EQ(asked, std::vector<fs::path> { t.folder });

    // A reinstall over files as large still needs the whole size: the staging folder holds
    // the new copies while the files they replace are still there.
    TestEnv::write_file(t.folder / "d/a", std::string(1000, 'x'));
    // 1100 bytes now lie in the folder. If they were set against the need, 500 more would do and
    // the 1599 below would pass.
    TestEnv::write_file(t.folder / "b", std::string(100, 'x'));
    free_bytes = 1599;
    refused = install_package(t.app, options, environment);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "not enough disk space: the package needs 1600 bytes, 1599 bytes are free");
    // The refused reinstall has not touched the old file, which still has its 100 bytes.
    EXPECT_EQ(TestEnv::read_file(t.folder / "b"), std::string(100, 'x'));
    // Exactly the needed size: the comparison must accept equality.
    free_bytes = 1600;
    auto status = install_package(t.app, options, environment);
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_EQ(TestEnv::read_file(t.folder / "b"), std::string(600, 'b'));
}

// The default measure answers for a folder not made yet (where it would be made) and
// fails where nothing can be made.
TEST(InstallPackage, FreeSpaceOfAFolderNotMadeYet)
{
    TestEnv env;
    EXPECT_TRUE(platform::free_space(env.root / "not" / "made" / "yet").ok());
    // A regular file stands where a parent folder would have to be, so no folder can be created
    // below it.
    TestEnv::write_file(env.root / "file", "x");
    EXPECT_FALSE(platform::free_space(env.root / "file" / "below").ok());
}

// A link someone left in the install folder is replaced, never written through.
TEST(InstallPackage, LinksInTheFolderAreNotFollowed)
{
    // Places three links that lead out of the install folder: one in place of a file, one in place
    // of a folder the package brings, and one named "bin" that no package entry replaces.
    Installer t;
    fs::path outside = t.env.root / "outside";
    TestEnv::write_file(outside / "game", "outside program");
    TestEnv::write_file(outside / "notes.txt", "outside notes");
    // Without an execute bit at the start, a permission change made through the link would show in
    // the last check.
    fs::permissions(outside / "game", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(t.folder);
    fs::create_symlink(outside / "notes.txt", t.folder / "readme.txt");
    fs::create_directory_symlink(outside, t.folder / "data");
    fs::create_directory_symlink(outside, t.folder / "bin");
    auto pkg = t.package({ { "manifest.velk", manifest_text() }, { "files/readme.txt", "package readme" },
        { "files/data/", "", true }, { "files/data/level.txt", "package level" } });
    ASSERT_TRUE(t.install(pkg, false, false).ok());
    // The links are swapped for a real file and a real folder. Writing through them would have put
    // the package's text into notes.txt and level.txt into the outside folder.
    EXPECT_EQ(TestEnv::read_file(t.folder / "readme.txt"), "package readme");
    EXPECT_EQ(TestEnv::read_file(t.folder / "data/level.txt"), "package level");
    EXPECT_FALSE(fs::is_symlink(t.folder / "readme.txt"));
    EXPECT_FALSE(fs::is_symlink(t.folder / "data"));
    EXPECT_EQ(TestEnv::read_file(outside / "notes.txt"), "outside notes");
    EXPECT_FALSE(fs::exists(outside / "level.txt"));
    // The manifest's program is reached through the "bin" link: not made runnable.
    EXPECT_EQ(fs::status(outside / "game").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Covers when a password is asked for and how it is compared. A refusal is tested like the other
// ones: an error event is sent and no folder is made.
TEST(InstallPackage, Passwords)
{
    const std::string hash = sha256_hex("pw").value();
    std::string upper = hash;
    // `toupper` is defined only for values of unsigned char and EOF, hence the cast before the
    // call.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // `manifest_line` is added to the velk manifest. With `json` set it is ignored and a
    // manifest.json is packed in its place.
    struct Case {
        std::string manifest_line;
        std::optional<std::string> password;
        bool installs;
        bool json = false;
    };
    // A manifest without a hash accepts whatever password is given. With one, the SHA-256 of the
    // password must equal the hash text exactly: a trailing blank in "pw " changes the digest, and
    // the same digest in capital letters is refused as well.
    const Case cases[] = {
        { "", std::string("anything"), true },
        { "password_hash \"" + hash + "\"\n", std::string("pw"), true },
        { "password_hash \"" + hash + "\"\n", std::nullopt, false },
        { "password_hash \"" + hash + "\"\n", std::string("pw "), false },
        { "password_hash \"" + upper + "\"\n", std::string("pw"), false },
        { "", std::string(""), false, true }, // JSON manifest with an empty hash
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest_line + (c.json ? "json" : ""));
        Installer t;
        std::vector<PackageEntry> entries { { "files/a", "x" } };
        if (c.json)
            entries.push_back({ "manifest.json",
                R"({"id":"com.test.game","name":"N","version":"1","type":"APP","gradient":["#1","#2"],"size":1,"passwordHash":""})" });
        else
            entries.push_back({ "manifest.velk", manifest_text(c.manifest_line) });
        auto status = t.install(t.package(entries), false, false, c.password);
        EXPECT_EQ(status.ok(), c.installs);
        if (!c.installs) {
            // The returned error and the event differ in their first letter, "incorrect" against
            // "Incorrect". Callers that compare the text depend on that spelling.
            EXPECT_EQ(status.error().message(), "incorrect password");
            EXPECT_EQ(t.sink->texts("install-progress").back(),
                progress("error", "0.0", "", false, "Incorrect password"));
            EXPECT_FALSE(fs::exists(t.folder));
        }
    }
}

// A shortcut needs three things at once: the user's choice, the manifest's flag for that place,
// and a named executable.
TEST(InstallPackage, ShortcutsOnlyWhenDueAndAnExecutableIsNamed)
{
    struct Case {
        // The first four flags are the inputs, user and manifest for each place, and the last two
        // state which files must exist.
        bool user_desktop, user_start, manifest_desktop, manifest_start;
        std::string executable;
        bool desktop_file, start_file;
    };
    const Case cases[] = {
        { true, true, true, true, "run", true, true },
        { true, false, true, true, "run", true, false },
        { true, true, false, true, "run", false, true },
        { true, true, false, false, "run", false, false },
        { true, true, true, true, "", false, false },
    };
    for (const auto& c : cases) {
        Installer t;
        // The package carries the manifest alone, so no file called "run" exists. The shortcut
        // hangs on the name in the manifest and not on finding the program on disk.
        std::string manifest = "id i\nname Sc\nversion v1\ntype APP\nsize 0\nexecutable " + c.executable
            + "\ngradient\n  - \"#1\"\n  - \"#2\"\nshortcuts\n  desktop " + (c.manifest_desktop ? "true" : "false")
            + "\n  start_menu " + (c.manifest_start ? "true" : "false") + "\n";
        auto status = t.install(t.package({ { "manifest.velk", manifest } }), c.user_desktop, c.user_start);
        ASSERT_TRUE(status.ok()) << status.error().full_text();
        // The "shortcuts" event is sent if at least one of the two is due. With none to make, the
        // step stays silent.
        bool event = false;
        for (const auto& text : t.sink->texts("install-progress"))
            event |= text.find("\"shortcuts\"") != std::string::npos;
        EXPECT_EQ(event, c.desktop_file || c.start_file);
        EXPECT_EQ(fs::exists(t.env.home / "Desktop/Sc.desktop"), c.desktop_file);
        EXPECT_EQ(fs::exists(t.env.home / ".local/share/applications/Quorvane/Sc.desktop"), c.start_file);
    }
}

// Entries whose path would lead out of the folder are dropped one by one, and the rest of the
// package is still installed. Only the resolved path counts, so a dot-dot that stays inside is
// accepted.
TEST(InstallPackage, EntryNamesThatTryToLeaveTheFolderAreSkipped)
{
    Installer t;
    t.threads = 3;
    // The explicit length of 10 keeps the characters after the NUL, which a plain literal would
    // lose; the name would then be the harmless "files/n". "files/in/../kept" resolves to "kept"
    // and is installed, while "files/../e" would end up beside the install folder.
    auto pkg = t.package({ { "manifest.velk", manifest_text() }, { "files/", "", true }, { "files/x", "1" },
        { "files\\a\\b.txt", "2" }, { "files/../e", "3" }, { "files//abs", "4" }, { "files/C:/x", "5" },
        { "files/\\\\server\\share\\y", "6" }, { std::string("files/n\0ul", 10), "7" }, { "files/in/../kept", "8" },
        { "files/../../../../tmp/vendelo-escape", "9" } });
    ASSERT_TRUE(t.install(pkg, false, false).ok());
    EXPECT_EQ(TestEnv::read_file(t.folder / "x"), "1");
    EXPECT_EQ(TestEnv::read_file(t.folder / "a/b.txt"), "2");
    EXPECT_EQ(TestEnv::read_file(t.folder / "kept"), "8");
    std::vector<std::string> inside;
    // The full listing catches what single lookups would miss, such as a file under a cleaned-up
    // name or a leftover folder "in".
    for (const auto& e : fs::recursive_directory_iterator(t.folder))
        inside.push_back(fs::relative(e.path(), t.folder).string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<std::string> { "Uninstall Test Game.desktop", "a", "a/b.txt", "kept", "x" }));
    // The parent folder is where "files/../e" would land. It must hold the install folder and
    // nothing else, which also rules out a staging folder left behind.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(t.folder.parent_path()))
        beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string> { "Test Game" });
    EXPECT_FALSE(fs::exists("/tmp/vendelo-escape"));
}

// A reinstall builds the item anew. Settings gathered since the first install, such as hidden or
// the logo, are not carried over.
TEST(InstallPackage, ExistingFileIsOverwrittenAndReinstallReplacesTheItemWhole)
{
    Installer t;
    auto pkg = t.package({ { "manifest.velk", manifest_text() }, { "files/a", "new" } });
    // The old text is longer than "new", so a write that did not cut the file to length would
    // leave its tail behind.
    TestEnv::write_file(t.folder / "a", "old and longer");
    ASSERT_TRUE(t.install(pkg).ok());
    EXPECT_EQ(TestEnv::read_file(t.folder / "a"), "new");
    auto first = t.item();
    ASSERT_TRUE(first.has_value());

    // Gives the item values that a fresh install does not set. `added_at` is put back to 1 so that
    // a kept value can be told from a new time stamp.
    ASSERT_TRUE(library::modify(t.app, [](library::LibraryData& lib) {
        for (auto& i : lib.items) {
            if (i.id == "com.test.game") {
                i.hidden = true;
                i.logo_path = "logo.png";
                i.last_launched = 5;
                i.added_at = 1;
            }
        }
        return Status {};
    }).ok());
    ASSERT_TRUE(t.install(pkg).ok());
    auto second = t.item();
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->hidden);
    EXPECT_EQ(second->logo_path, std::nullopt);
    EXPECT_EQ(second->last_launched, std::nullopt);
    // Equality is allowed because both installs can fall within the same unit of the clock. The
    // value 1 set above would fail the comparison.
    EXPECT_GE(second->added_at, first->added_at);
}

// The type is compared without regard to case but is not trimmed: "GaMe" is a game, while "Game "
// with its trailing blank falls to App, as do other texts such as "APP".
TEST(InstallPackage, ItemTypeTable)
{
    for (const auto& [type, expected] : { std::pair { "game", library::ItemType::Game },
             std::pair { "GaMe", library::ItemType::Game }, std::pair { "Game ", library::ItemType::App },
             std::pair { "APP", library::ItemType::App } }) {
        Installer t;
        // The type is written in quotes so that the trailing blank survives the reading of the
        // manifest.
        std::string manifest = std::string("id i\nname N\nversion v1\ntype \"") + type
            + "\"\nsize 0\ngradient\n  - \"#1\"\n  - \"#2\"\n";
        auto status = t.install(t.package({ { "manifest.velk", manifest } }), false, false);
        ASSERT_TRUE(status.ok()) << status.error().full_text();
        auto item = t.item("i");
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->type, expected) << type;
    }
}

// A full disk where the registry store lives: without the entry a later uninstall
// could not find the folder, so the install fails and takes back what it made.
TEST(InstallPackage, UnwritableRegistryFailsTheInstallAndTakesItBack)
{
    // The registry store is placed below a regular file, so its folder cannot be created. Unlike
    // missing permissions, this also fails for root.
    Installer t([](platform::Services& services, const TestEnv& env) {
        TestEnv::write_file(env.root / "not-a-folder", "x");
        services.registry = std::make_shared<platform::RegistryStore>(env.root / "not-a-folder" / "registry");
    });
    auto pkg = t.package({ { "manifest.velk", manifest_text() }, { "files/bin/game", "x" } });
    auto status = t.install(pkg);
    ASSERT_FALSE(status.ok());
    // `rfind` with position 0 tests for a prefix. The rest of the message gives the cause and is
    // not pinned.
    EXPECT_EQ(status.error().message().rfind("failed to write the uninstall entry: ", 0), 0u)
        << status.error().message();
    // The failure comes late, after files, item and shortcuts have had their turn, so these checks
    // show that each of them is taken back.
    EXPECT_FALSE(fs::exists(t.env.root / "Games"));
    EXPECT_FALSE(t.item().has_value());
    EXPECT_FALSE(fs::exists(t.env.home / "Desktop/Test Game.desktop"));
    EXPECT_FALSE(fs::exists(t.env.home / ".local/share/applications/Quorvane/Test Game.desktop"));
    for (const auto& text : t.sink->texts("install-progress"))
        EXPECT_EQ(text.find("\"done\":true"), std::string::npos);

    // Over an earlier install into a folder the user had, the earlier record stays.
    Installer u([](platform::Services& services, const TestEnv& env) {
        TestEnv::write_file(env.root / "not-a-folder", "x");
        services.registry = std::make_shared<platform::RegistryStore>(env.root / "not-a-folder" / "registry");
    });
    // The earlier item is put into the library directly, because with this registry an ordinary
    // install could not succeed.
    library::Item earlier;
    earlier.id = "com.test.game";
    earlier.name = "Test Game";
    earlier.version = "v0";
    earlier.source = "store";
    earlier.install_path = (u.folder / "bin/game").string();
    earlier.gradient = { "#1", "#2" };
    ASSERT_TRUE(library::modify(u.app, [&](library::LibraryData& lib) {
        library::replace_item_by_id(lib, earlier);
        return Status {};
    }).ok());
    TestEnv::write_file(u.folder / "saves/world1.dat", "mine");
    ASSERT_FALSE(u.install(u.package({ { "manifest.velk", manifest_text() }, { "files/bin/game", "x" } })).ok());
    // Taking back the failed install means restoring the item it replaced. Simply deleting the
    // item by its id would lose the v0 record.
    ASSERT_TRUE(u.item().has_value());
    EXPECT_EQ(u.item()->version, "v0");
    EXPECT_EQ(TestEnv::read_file(u.folder / "saves/world1.dat"), "mine");
    EXPECT_FALSE(fs::exists(u.folder / "bin")); // added by the failed install: taken back
}

// v1 went into a folder it made; v2 into a folder the user already had fails once its
// entry is rewritten (the install record cannot be written): the entry must go back to
// v1's, or it would name the user's folder as one the install created.
TEST(InstallPackage, AFailedRecordWriteRestoresTheEarlierUninstallEntry)
{
    // The first install supplies a real uninstall entry, which is the state that the failing
    // second one has to bring back.
    Installer t;
    ASSERT_TRUE(t.install(t.package({ { "manifest.velk", manifest_text() }, { "files/bin/game", "x" } }), false, false)
                    .ok());
    std::string key = win_uninstall::package_key("com.test.game");
    // All values of the entry are kept, not just the folder, so that an entry restored in part is
    // noticed.
    auto before = t.registry.values(platform::Hive::CurrentUser, key);
    ASSERT_TRUE(before.ok());
    fs::path mine = t.env.root / "Mine";
    TestEnv::write_file(mine / "saves/world1.dat", "mine");
    // A folder where the record's file goes: its write fails after the entry is written.
    auto journals = journal_folder(t.app);
    ASSERT_TRUE(journals.has_value());
    // The record's file is named after the last part of the registry key, in lower case, with
    // ".json" added. A key ending in "\Abc" would give "abc.json".
    std::string name = key.substr(key.rfind('\\') + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // Because the folder at that path holds something, it can be neither opened for writing nor
    // replaced by a file.
    fs::create_directories(*journals / (name + ".json") / "in-the-way");

    std::string v2 = manifest_text();
    // "version v1" is ten characters long, so exactly that text is exchanged and the rest of the
    // manifest stays the same.
    v2.replace(v2.find("version v1"), 10, "version v2");
    InstallOptions options { t.package({ { "manifest.velk", v2 }, { "files/bin/game", "y" } }).string(),
        mine.string(), false, false, std::nullopt, false };
    auto status = install_package(t.app, options);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message().rfind("failed to write the uninstall entry: ", 0), 0u)
        << status.error().message();
    auto after = t.registry.values(platform::Hive::CurrentUser, key);
    ASSERT_TRUE(after.ok());
    // The values must match as a whole. An entry that still named the second folder would later
    // let an uninstall treat the user's own folder as made by the install.
    EXPECT_EQ(after.value(), before.value());
    EXPECT_EQ(t.registry.read_string(platform::Hive::CurrentUser, key, "InstallLocation"), t.folder.string());
    ASSERT_TRUE(t.item().has_value());
    EXPECT_EQ(t.item()->version, "v1");
    EXPECT_EQ(TestEnv::read_file(mine / "saves/world1.dat"), "mine");
    // Of the second folder only what the install added is removed; the save file that was there
    // before stays.
    EXPECT_FALSE(fs::exists(mine / "bin"));
}

// Finds out which states a sudden end can leave behind. The library and the registry are written
// one after the other, and this fixes the permitted gap: an item without an uninstall entry may
// occur, the reverse may not.
TEST(InstallPackage, KilledMidwayLeavesLibraryAndRegistryConsistent)
{
    // Kill the installing process at growing delays; afterwards an uninstall entry never
    // exists without its library item, and the library always loads.
    Installer t;
    // 300 files of 4096 bytes in seven folders, about 1.2 MB, make the install long enough for the
    // short delays to strike while it is at work.
    std::vector<PackageEntry> entries { { "manifest.velk", manifest_text() } };
    for (int i = 0; i < 300; ++i)
        entries.push_back({ join(join(join("files/d", std::to_string(i % 7)), "/f"), std::to_string(i)), std::string(4096, 'a' + i % 26) });
    auto pkg = t.package(entries);
    // Growing delays until one run completes, so kills land in every step on the way.
    // However slow the machine, the last run is left to finish: the checks never hang on
    // how far a delay happened to get.
    int killed = 0;
    bool completed = false;
    // The delay grows by half plus one: 1, 2, 4, 7, 11, 17 and so on. The first value above 2000
    // is 2396, and that run is not killed, so the loop comes to an end.
    for (int delay_ms = 1; !completed; delay_ms = delay_ms * 3 / 2 + 1) {
        bool last = delay_ms > 2000;
        // Each round starts from nothing. A library or registry left by the round before could
        // hide or fake an inconsistency.
        fs::remove_all(t.folder);
        fs::remove_all(t.custom_dir());
        fs::remove_all(t.env.registry_dir);
        // The install has to run in a process of its own, since SIGKILL would otherwise end the
        // test program as well.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto status = t.install(pkg, false, false);
            // `_exit` skips destructors and buffered output, so the child does not clean up the
            // fixture that it shares on disk with the parent.
            _exit(status.ok() ? 0 : 1);
        }
        if (!last) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            // The child may already have finished. It then waits as a zombie until `waitpid`, so
            // its process id cannot belong to another process, and the status still reports a
            // normal exit.
            kill(child, SIGKILL);
        }
        int wstatus = 0;
        waitpid(child, &wstatus, 0);
        if (WIFEXITED(wstatus)) {
            // A child that ended by itself must have succeeded; a failed install would otherwise
            // pass for a completed run.
            EXPECT_EQ(WEXITSTATUS(wstatus), 0);
            completed = true;
        } else if (last) {
            FAIL() << "the unkilled run ended by a signal";
        } else {
            ++killed;
        }
        auto lib = library::load(t.app);
        ASSERT_TRUE(lib.ok());
        bool recorded = false;
        for (const auto& i : lib->items)
            recorded |= i.id == "com.test.game";
        // Checked in one direction only. An item without an entry is what a kill between the two
        // writes leaves, and it is not held to be an error.
        if (t.has_entry()) {
            EXPECT_TRUE(recorded) << "entry without item after " << delay_ms << " ms";
        }
        if (completed) {
            EXPECT_TRUE(recorded);
            EXPECT_TRUE(t.has_entry());
        }
    }
    EXPECT_TRUE(completed);
    // At least one run must have been cut short, or the loop would have tested nothing but a
    // complete install.
    EXPECT_GT(killed, 0);
}

// The count is the smallest of the hardware threads, the number of entries and 8, but at least 1.
// An unknown thread count is taken as 4.
TEST(ExtractionWorkers, Count)
{
    EXPECT_EQ(extraction_worker_count(8u, 3), 3u);
    EXPECT_EQ(extraction_worker_count(16u, 100), 8u);
    EXPECT_EQ(extraction_worker_count(std::nullopt, 100), 4u);
    EXPECT_EQ(extraction_worker_count(2u, 0), 1u);
}

// Percentages are computed in single precision and must print as the shortest digits for that
// precision: 0.05, not 0.05000000074505806. One third of the way gives 0.1 + 0.25 = 0.35.
TEST(InstallProgress, PayloadText)
{
    EXPECT_EQ(serialize_install_progress("pre_install", 0.05f, "Running pre-install script...", false, std::nullopt).dump(),
        R"({"step":"pre_install","pct":0.05,"message":"Running pre-install script...","done":false,"error":null,"id":null})");
    EXPECT_EQ(serialize_install_progress("extracting", 0.75f + 0.1f, "", false, std::nullopt)["pct"].dump(), "0.85");
    EXPECT_EQ(serialize_install_progress("extracting", 1.0f / 3.0f * 0.75f + 0.1f, "", false, std::nullopt)["pct"].dump(),
        "0.35");
}

// Options arrive either as an object or as a positional array. The two differ in what may be left
// out.
TEST(InstallOptionsReader, ObjectAndArrayForms)
{
    auto read = [](const std::string& text) { return JsonRead<InstallOptions>::read(Json::parse(text)); };
    // The unknown member "extra" is ignored in the object form, and password and autoUpdate may be
    // missing.
    auto full = read(R"({"vdpkgPath":"p","installPath":"i","shortcutsDesktop":true,"shortcutsStartMenu":false,"password":"x","autoUpdate":true,"extra":1})");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->password, std::optional<std::string>("x"));
    EXPECT_TRUE(full->auto_update);
    auto minimal = read(R"({"vdpkgPath":"p","installPath":"i","shortcutsDesktop":true,"shortcutsStartMenu":false})");
    ASSERT_TRUE(minimal.ok());
    EXPECT_EQ(minimal->password, std::nullopt);
    EXPECT_FALSE(minimal->auto_update);
    EXPECT_FALSE(read(R"({"vdpkgPath":"p","installPath":"i","shortcutsDesktop":true})").ok());
    // In the array form the password has to be present, if only as null, because the position of
    // what follows depends on it. So four elements are too few, five and six are accepted, and a
    // seventh is refused.
    EXPECT_FALSE(read(R"(["p","i",true,false])").ok());
    EXPECT_TRUE(read(R"(["p","i",true,false,null])").ok());
    EXPECT_TRUE(read(R"(["p","i",true,false,"pw",true])").ok());
    EXPECT_FALSE(read(R"(["p","i",true,false,"pw",true,1])").ok());
}

// Two entries are damaged and two workers are at work, so both may fail at nearly the same time.
// The caller must get one error, and the event must carry that same text.
TEST(InstallPackage, TwoFailingWorkersReportOneText)
{
    Installer t;
    t.threads = 2;
    auto pkg = t.package({ { "manifest.velk", manifest_text() }, { "files/a", "FIRST-DAMAGED", false, zip::Method::Stored },
        { "files/b", "SECOND-DAMAGED", false, zip::Method::Stored } });
    std::string bytes = TestEnv::read_file(pkg);
    // Changing one letter in each stored text leaves the sizes alone and breaks the checksums of
    // both entries.
    bytes[bytes.find("FIRST-DAMAGED")] = 'X';
    bytes[bytes.find("SECOND-DAMAGED")] = 'X';
    TestEnv::write_file(pkg, bytes);
    auto status = t.install(pkg);
    ASSERT_FALSE(status.ok());
    const std::string& text = status.error().message();
    // Which of the two is reported depends on timing, so the test asks only for the folder part of
    // the name.
    EXPECT_NE(text.find("files/"), std::string::npos) << text; // the reader names the entry
    EXPECT_EQ(t.sink->texts("install-progress").back(), progress("error", "0.0", "", false, text));
    for (const auto& event : t.sink->texts("install-progress"))
        EXPECT_EQ(event.find("\"registering\""), std::string::npos);
    EXPECT_FALSE(t.item().has_value());
}

// The home folder (or a folder above it) is refused as a whole before anything is
// written: no script, no file, no record.
TEST(InstallPackage, ProtectedTargetsAreRefusedBeforeAnythingIsWritten)
{
    Installer t;
    // The script and the two entries would each leave a visible trace if the target were checked
    // too late.
    auto pkg = t.package({ { "manifest.velk", manifest_text("pre_install Write-Host pre\n") },
        { "files/bin/game", "x" }, { "files/saves/", "", true } });
    struct Case {
        fs::path target;
        std::string reason;
    };
    // The target is resolved before it is compared, so a trailing slash or "Games/.." does not
    // hide the home folder. The root is refused because the home folder lies below it.
    const Case cases[] = {
        { t.env.home, "it holds the home folder" },
        { t.env.home.string() + "/", "it holds the home folder" },
        { t.env.home / "Games/..", "it holds the home folder" },
        { t.env.root, "it holds the home folder" },
        { t.custom_dir(), "it holds the custom folder" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // A snapshot of the whole test root, taken after the package was written so that the
        // package itself does not count as a change.
        auto before = tree_of(t.env.root);
        t.folder = c.target;
        auto status = t.install(pkg);
        ASSERT_FALSE(status.ok());
        // The message quotes the target as it was given, "Games/.." included, and not its resolved
        // form.
        EXPECT_EQ(status.error().message(), "refusing to install into " + c.target.string() + ": " + c.reason);
        EXPECT_EQ(tree_of(t.env.root), before);
        EXPECT_TRUE(t.env.powershell_calls().empty());
        EXPECT_TRUE(t.sink->texts("library-changed").empty());
    }
}

// kill -9 in the middle of an install over an earlier one, then the next start: never a
// torn file, never a mixed tree, and the records name the version on disk. A kill while
// staging leaves v1; one while moving is finished into v2. The user's files stay.
TEST(InstallPackage, KilledOverAnEarlierInstallIsWholeAfterTheNextStart)
{
    // Names the moment of the kill: after the n-th entry of the step "staged" or "moved". An
    // expected version of 0 means that no install is left at all.
    struct Case {
        std::string step;
        uint64_t n;
        int expected_version;
        bool over_v1 = true; // else a first install, into a folder it makes
    };
    // 10 zip entries; 11 staged entries once moving (bin, bin/game, data, six files, one
    // more, and data/ itself counted once).
    const Case cases[] = {
        { "staged", 1, 1 },
        { "staged", 5, 1 },
        { "staged", 10, 1 },
        { "moved", 1, 2 },
        { "moved", 5, 2 },
        { "moved", 10, 2 },
        { "staged", 5, 0, false },
        { "moved", 5, 2, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step + " " + std::to_string(c.n) + (c.over_v1 ? "" : ", first install"));
        Installer t;
        fs::path v1_pkg = t.env.root / "v1.vdpkg", v2_pkg = t.env.root / "v2.vdpkg";
        write_package(v1_pkg, version_entries(1));
        write_package(v2_pkg, version_entries(2));
        if (c.over_v1) {
            ASSERT_TRUE(t.install(v1_pkg, false, false).ok());
            // No package carries this file. It stands for what a user adds to the folder later and
            // has to come through both outcomes.
            TestEnv::write_file(t.folder / "saves/world1.dat", "my world");
        }
        // Taken after the save file was added, so going back to v1 is compared with the user's
        // file included.
        auto v1_tree = c.over_v1 ? tree_content(t.folder) : std::map<std::string, std::string> {};

        ASSERT_TRUE(killed_while_installing(t.app, v2_pkg, t.folder.string(), c.step, c.n))
            << "the install was not killed";

        ::testing::internal::CaptureStderr();
        // Runs in the test process, which has no part in the killed install, just as a fresh start
        // of the program would.
        recover_interrupted_installs(t.app);
        std::string log = ::testing::internal::GetCapturedStderr();
        // One line for one interrupted install. The text tells which way was taken: undone if the
        // kill fell while staging, finished if files were already being moved.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(c.expected_version <= 1 ? "while staging" : "while moving"), std::string::npos) << log;

        // Only journals must be gone. Other files in this folder, such as the record of a finished
        // install, may stay.
        for (const auto& e : fs::directory_iterator(t.env.home / ".local/share/Quorvane/Vendelo/installs"))
            EXPECT_NE(e.path().extension(), ".journal") << e.path();
        if (c.expected_version == 0) {
            // A first install undone: the folders it made went with it.
            EXPECT_FALSE(fs::exists(t.env.root / "Games"));
            EXPECT_FALSE(t.item().has_value());
            EXPECT_FALSE(t.has_entry());
            continue;
        }
        auto tree = tree_content(t.folder);
        if (c.expected_version == 1) {
            EXPECT_EQ(tree, v1_tree);
        } else {
            // A clean v2 install in a second fixture serves as the model, so the expected tree
            // need not be spelled out by hand.
            Installer fresh;
            ASSERT_TRUE(fresh.install(v2_pkg, false, false).ok());
            auto expected = tree_content(fresh.folder);
            // In the tree map a folder has the content "/". Installing over v1 adds to the clean
            // tree the file that v2 no longer carries, and the user's saves.
            if (c.over_v1) {
                expected["only-in-v1"] = "v1"; // not carried by v2: stays
                expected["saves"] = "/";
                expected["saves/world1.dat"] = "my world";
            }
            // The uninstall shortcut names each world's own launcher: compared apart.
            EXPECT_EQ(tree.erase("Uninstall Test Game.desktop"), 1u);
            expected.erase("Uninstall Test Game.desktop");
            EXPECT_EQ(tree, expected);
            // The tree map holds contents and not permissions, so the execute bit that recovery
            // must also set is checked on its own.
            EXPECT_EQ(fs::status(t.folder / "bin/game").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
        }
        std::string version = "v" + std::to_string(c.expected_version);
        ASSERT_TRUE(t.item().has_value());
        EXPECT_EQ(t.item()->version, version);
        // The registry is read as well as the library, since a recovery that moved the files and
        // updated just one of the two would leave them disagreeing.
        EXPECT_EQ(t.registry.read_string(platform::Hive::CurrentUser, win_uninstall::package_key("com.test.game"),
                      "DisplayVersion"),
            version);
        // Nothing left beside the folder, and a second start has nothing to do.
        EXPECT_EQ(std::distance(fs::directory_iterator(t.folder.parent_path()), fs::directory_iterator()), 1);
        ::testing::internal::CaptureStderr();
        recover_interrupted_installs(t.app);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

// An install path given relative to the working folder (the CLI's) is recorded absolute,
// so a start from another folder still finishes the install a kill cut short.
TEST(InstallPackage, ARelativeInstallPathIsRecoveredFromAnyWorkingFolder)
{
    Installer t;
    fs::path v2_pkg = t.env.root / "v2.vdpkg";
    write_package(v2_pkg, version_entries(2));
    // The working folder for this install is the test root, so "Games/Test Game" means the same
    // folder as `t.folder`. The recovery below runs from the test's own working folder, where the
    // relative path would lead elsewhere.
    ASSERT_TRUE(killed_while_installing(t.app, v2_pkg, "Games/Test Game", "moved", 5, t.env.root))
        << "the install was not killed";

    ::testing::internal::CaptureStderr();
    recover_interrupted_installs(t.app);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("while moving files into place: finished"), std::string::npos) << log;
    EXPECT_EQ(TestEnv::read_file(t.folder / "bin/game"), "#!/bin/sh\n# v2\n");
    ASSERT_TRUE(t.item().has_value());
    EXPECT_EQ(t.item()->version, "v2");
    // The library item must hold the absolute path too, since it is used from other working
    // folders later on.
    EXPECT_EQ(t.item()->install_path, (t.folder / "bin/game").string());
}

// A move that failed part-way leaves its journal while the program runs on; a later
// install into the same folder (a retry, an automatic update) puts its whole tree in place,
// and the next start must not replay the old journal over it.
TEST(InstallPackage, ALaterInstallDropsAnEarlierUnfinishedJournalOfItsFolder)
{
    // The unfinished v2 install is built by hand: a staging folder with one file and a journal in
    // the state "moving". Replayed after the v3 install, it would put the v2 program back.
    Installer t;
    fs::path v1_pkg = t.env.root / "v1.vdpkg", v3_pkg = t.env.root / "v3.vdpkg";
    write_package(v1_pkg, version_entries(1));
    write_package(v3_pkg, version_entries(3));
    ASSERT_TRUE(t.install(v1_pkg, false, false).ok());
    auto journals = journal_folder(t.app);
    ASSERT_TRUE(journals.has_value());
    // The journal "1-1" and the staging folder ending in "-1-1" belong together; the folder lies
    // beside the install folder and carries its name.
    fs::path staging = t.folder.parent_path() / ".Test Game.vendelo-staging-1-1";
    TestEnv::write_file(staging / "bin/game", "#!/bin/sh\n# v2\n");
    // The manifest is the first entry of the version's package, and its text is parsed here to
    // fill the journal's record.
    Manifest v2 = manifest_from_velk(version_entries(2).front().content).value();
    TestEnv::write_file(*journals / "1-1.journal",
        Json { { "state", "moving" }, { "folder", t.folder.string() }, { "staging", staging.string() },
            { "record", recovery_record(v2, false, false, { "bin/", "bin/game" }, {}) } }
            .dump());

    ::testing::internal::CaptureStderr();
    // The cleanup is part of the v3 install itself, so its log line is captured here and not at
    // the recovery that follows.
    auto status = t.install(v3_pkg, false, false);
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_NE(log.find("did not finish is dropped"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(fs::exists(*journals / "1-1.journal"));

    ::testing::internal::CaptureStderr();
    // An empty log shows that no journal was left to work on; the checks after it show that v3
    // stayed in place.
    recover_interrupted_installs(t.app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(TestEnv::read_file(t.folder / "bin/game"), "#!/bin/sh\n# v3\n");
    ASSERT_TRUE(t.item().has_value());
    EXPECT_EQ(t.item()->version, "v3");
    EXPECT_EQ(t.registry.read_string(platform::Hive::CurrentUser, win_uninstall::package_key("com.test.game"),
                  "DisplayVersion"),
        "v3");
}

// Two installs into one folder at once (two windows, an automatic update): the second
// waits for the first to finish before it stages anything, and the folder holds one whole
// version.
TEST(InstallPackage, TwoInstallsIntoOneFolderRunOneAfterTheOther)
{
    // The first install is stopped after its first staged entry while the second one starts. The
    // hooks write down who did what, and the order of that list is the result.
    Installer t;
    fs::path v1_pkg = t.env.root / "v1.vdpkg", v2_pkg = t.env.root / "v2.vdpkg";
    write_package(v1_pkg, version_entries(1));
    write_package(v2_pkg, version_entries(2));
    std::mutex mutex;
    std::vector<std::string> order;
    // Called from both install threads, hence the lock around the shared list.
    auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(what));
    };
    std::atomic<bool> first_holding { false }, release_first { false };
    auto run = [&](const fs::path& pkg, const std::string& name, bool hold) {
        InstallOptions options { pkg.string(), t.folder.string(), false, false, std::nullopt, false };
        InstallEnvironment environment;
        environment.hardware_threads = 1;
        // The hook runs inside the install, so waiting in it keeps the install, and whatever lock
        // it holds, in place.
        environment.after_entry = [&, name, hold](std::string_view step, uint64_t n) {
            note(name + " " + std::string(step));
            if (hold && step == "staged" && n == 1) {
                // The flag tells the main thread that the folder is now taken. Starting the second
                // install earlier would leave open which of them comes first.
                first_holding = true;
                test::eventually([&] { return release_first.load(); });
            }
        };
        auto status = install_package(t.app, options, environment);
        EXPECT_TRUE(status.ok()) << name << ": " << status.error().message();
        note(name + " done");
    };
    std::thread first(run, v1_pkg, "first", true);
    ASSERT_TRUE(test::eventually([&] { return first_holding.load(); }));
    std::thread second(run, v2_pkg, "second", false);
    // Looks for a second extraction event before the waiting time begins, so that the second
    // install has had a chance to get that far.
    auto extracting = [&] {
        auto texts = t.sink->texts("install-progress");
        return std::count_if(texts.begin(), texts.end(),
            [](const std::string& text) { return text.find("\"extracting\"") != std::string::npos; });
    };
    EXPECT_TRUE(test::eventually([&] { return extracting() >= 2; }));
    // The second must not get as far as staging while the first is held; a short wait
    // gives a second that is not kept out the time to show it.
    EXPECT_FALSE(test::eventually(
        [&] {
            // The list is still being written by the install threads here, so this search needs
            // the lock. The searches after the joins do not.
            std::lock_guard lock(mutex);
            return std::find(order.begin(), order.end(), "second staged") != order.end();
        },
        std::chrono::milliseconds(1500)));
    // Has to come before the joins, since the first install waits for it inside its hook.
    release_first = true;
    first.join();
    second.join();
    auto first_done = std::find(order.begin(), order.end(), "first done");
    auto second_starts = std::find_if(order.begin(), order.end(),
        [](const std::string& what) { return what.rfind("second ", 0) == 0; });
    // Even the first staged entry of the second install must come after the first one is done, so
    // the two do not overlap in staging or moving.
    EXPECT_LT(first_done - order.begin(), second_starts - order.begin());
    auto tree = tree_content(t.folder);
    EXPECT_EQ(tree["bin/game"], "#!/bin/sh\n# v2\n");
    // The contents of v2 are 200 to 205 times the letter c. A v1 file among them would reveal a
    // mix of two versions.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tree["data/f" + std::to_string(i)], std::string(200 + i, 'c'));
    ASSERT_TRUE(t.item().has_value());
    EXPECT_EQ(t.item()->version, "v2");
}

// A start while another process installs leaves that install alone (it holds the lock
// beside its journal); a journal whose staging folder is not one of ours removes nothing.
TEST(InstallRecovery, LeavesRunningInstallsAndForeignFoldersAlone)
{
    Installer t;
    fs::create_directories(t.folder);
    auto journals = journal_folder(t.app);
    ASSERT_TRUE(journals.has_value());
    {
        // The staging object lives in a block of its own, so it holds its lock during the recovery
        // and is dropped at the closing brace. That covers both a running install and one given
        // up.
        auto running = Staging::begin(journals, t.folder, Json::object());
        ASSERT_TRUE(running.ok()) << running.error().message();
        TestEnv::write_file(running->path() / "a", "staged");
        ::testing::internal::CaptureStderr();
        recover_interrupted_installs(t.app);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(TestEnv::read_file(running->path() / "a"), "staged");
    }
    // Dropped without a commit: staging and journal gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(t.folder.parent_path()), fs::directory_iterator()), 1);

    fs::path precious = t.env.root / "precious";
    TestEnv::write_file(precious / "keep", "x");
    // The journal names a folder without the staging name pattern. Undoing a staged install
    // deletes its staging folder, so trusting this path would delete the file inside.
    TestEnv::write_file(*journals / "1-1.journal",
        Json { { "state", "staging" }, { "folder", t.folder.string() }, { "staging", precious.string() } }.dump());
    ::testing::internal::CaptureStderr();
    recover_interrupted_installs(t.app);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("cannot read the install journal", 0), 0u) << log;
    EXPECT_TRUE(fs::exists(precious / "keep"));
    // The journal that cannot be used is removed all the same, or it would be reported again at
    // each start.
    EXPECT_FALSE(fs::exists(*journals / "1-1.journal"));
}

// A journal a crash or a hand damaged (members of the wrong type) never stops a start: it
// is dealt with or removed, with one log line, and the next journal still gets its turn.
TEST(InstallRecovery, AJournalWithWrongTypedMembersDoesNotStopTheStart)
{
    // A valid manifest for the case in which only the members around it have the wrong type, so
    // that the reading gets past the manifest.
    Json manifest = serialize_manifest(manifest_from_velk(manifest_text()).value());
    // Both states are covered because they use the record differently: undoing needs the created
    // folders, finishing needs the manifest and the list of entries.
    const std::pair<std::string, Json> cases[] = {
        { "staging", Json { { "manifest", "not an object" } } },
        { "staging", Json { { "manifest", Json { { "id", 5 } } }, { "createdFolders", 7 } } },
        { "moving", Json { { "manifest", manifest }, { "autoUpdate", "yes" }, { "entries", "bin/game" } } },
        { "moving", Json { { "manifest", "not an object" } } },
        { "moving", Json { { "manifest", Json { { "id", 5 } } } } },
    };
    for (const auto& [state, record] : cases) {
        SCOPED_TRACE(state + " " + record.dump());
        Installer t;
        fs::create_directories(t.folder);
        auto journals = journal_folder(t.app);
        ASSERT_TRUE(journals.has_value());
        fs::create_directories(*journals);
        fs::path staging = t.folder.parent_path() / ".Test Game.vendelo-staging-1-1";
        TestEnv::write_file(staging / "bin/game", "staged");
        TestEnv::write_file(*journals / "1-1.journal",
            Json { { "state", state }, { "folder", t.folder.string() }, { "staging", staging.string() },
                { "record", record } }
                .dump());
        ::testing::internal::CaptureStderr();
        // Reading a JSON member as the wrong type throws, and an exception that got out here would
        // stop the program at its start.
        EXPECT_NO_THROW(recover_interrupted_installs(t.app));
        std::string log = ::testing::internal::GetCapturedStderr();
        // Exactly one line: the damage must neither pass in silence nor be reported once for each
        // bad member.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_FALSE(fs::exists(*journals / "1-1.journal"));
        ::testing::internal::CaptureStderr();
        // The second start finds no journal and stays silent, so the damaged one was settled for
        // good.
        recover_interrupted_installs(t.app);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

// An install folder that is a file system of its own (a disk mounted there) cannot take
// a rename from beside it: the staging folder goes inside, and leaves nothing behind.
TEST(InstallPackage, AFolderThatIsAFileSystemOfItsOwnStagesInsideIt)
{
    // Mounting is reserved for root, so without it the test is skipped and not failed.
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    Installer t;
    fs::create_directories(t.folder);
    if (mount("tmpfs", t.folder.c_str(), "tmpfs", 0, "size=16m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Unmounts on each way out of the test, failed assertions included. It is declared after the
    // fixture and therefore destroyed before it, so the folder is no longer a mount point when the
    // fixture goes. MNT_DETACH works even while something still has the file system open.
    struct Unmount {
        fs::path folder;
        ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
    } unmount { t.folder };
    fs::path v1_pkg = t.env.root / "v1.vdpkg", v2_pkg = t.env.root / "v2.vdpkg";
    write_package(v1_pkg, version_entries(1));
    write_package(v2_pkg, version_entries(2));
    // The first install fills the mounted folder, the second has to replace files there. A rename
    // from beside the folder would cross file systems and fail with EXDEV.
    ASSERT_TRUE(t.install(v1_pkg, false, false).ok());
    auto status = t.install(v2_pkg, false, false);
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_EQ(TestEnv::read_file(t.folder / "bin/game"), "#!/bin/sh\n# v2\n");
    // The file that v2 does not carry stays, as it does in an install over v1 on an ordinary
    // folder.
    EXPECT_EQ(TestEnv::read_file(t.folder / "only-in-v1"), "v1");
    // The staging folder lay inside the install folder this time, so this is where a leftover
    // would be; the check after it covers the usual place beside the folder.
    for (const auto& e : fs::directory_iterator(t.folder))
        EXPECT_EQ(e.path().filename().string().find(".vendelo-staging-"), std::string::npos) << e.path();
    EXPECT_EQ(std::distance(fs::directory_iterator(t.folder.parent_path()), fs::directory_iterator()), 1);
}
