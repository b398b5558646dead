/*
 * Exercises repair_store_items, which brings the uninstall entries and shortcuts of Store items
 * back in line with the library. Each test lays out files, library items and registry entries in a
 * temporary world, runs the repair once and reads the registry and the disk back. The Repair
 * fixture runs the repair's thread body inline, so the results are complete when the call returns.
 * The tests cover both sides: what has to be rebuilt or cleared away, and what has to be left as
 * the installation or the user made it. The last test covers Vendelo's own entry.
 */
#include "uninstall/store_repair.h"
#include "../installer/install_fixture.h"
#include "../installer/package_builder.h"
#include "installer/install.h"
#include "library/library_store.h"
#include "uninstall/install_record.h"
#include "platform/registry_store.h"
#include "uninstall/win_uninstall.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using namespace vendelo;
using namespace vendelo::uninstall;
using platform::Hive;
using test_support::AppFixture;
using test_support::TestEnv;
namespace fs = std::filesystem;

namespace {

// Opens its own RegistryStore on the directory the App's registry uses, so tests can prepare
// entries before the repair and read them after it.
struct Repair : AppFixture {
    Repair() : registry(env.registry_dir)
    {
        // Runs the body on the calling thread and counts the start. Tests can therefore check
        // results without waiting, and tell "started and did nothing" from "not started".
        environment.start_thread = [this](std::function<void()> body) {
            ++threads;
            body();
        };
    }

    // Stores a library item through library::modify, replacing one with the same id. It creates
    // neither files nor a registry entry, so each test decides which of those exist.
    void add(const std::string& id, const std::string& name, const fs::path& install_path, const std::string& source = "store")
    {
        library::Item item;
        item.id = id;
        item.name = name;
        item.install_path = install_path.string();
        item.source = source;
        // Differs from every version the tests expect in an entry: a rebuilt entry has an empty
        // DisplayVersion, so this value turning up there would fail the test.
        item.version = "9";
        item.gradient = { "#1", "#2" };
        // A failed ASSERT in a helper leaves the helper but not the test, which then fails again
        // at its own checks.
        ASSERT_TRUE(library::modify(app, [&](library::LibraryData& lib) {
            library::replace_item_by_id(lib, item);
            return Status {};
        }).ok());
    }

    // Reads from the id's plain key and gives nullopt when the entry or the value is missing. Ids
    // that share a key name need find_package_entry instead.
    std::optional<std::string> value(const std::string& id, const std::string& name)
    {
        return registry.read_string(Hive::CurrentUser, win_uninstall::package_key(id), name);
    }

    platform::RegistryStore registry;
    RepairEnvironment environment;
    int threads = 0;
    fs::path apps = env.home / ".local/share/applications/Quorvane";
};

} // namespace

TEST(StoreRepair, LibraryWithoutStoreItemsDoesNothing)
{
    Repair t;
    TestEnv::write_file(t.env.root / "G/run", "x");
    // The program exists and the path is sound, so the source "catalog" is the one thing that
    // keeps this item out of the repair.
    t.add("cat", "Cat", t.env.root / "G/run", "catalog");
    repair_store_items(t.app, t.environment);
    EXPECT_EQ(t.threads, 0);
    EXPECT_FALSE(t.value("cat", "DisplayName").has_value());
}

TEST(StoreRepair, EntriesRewrittenAndMissingShortcutsRestored)
{
    Repair t;
    TestEnv::write_file(t.env.root / "A/bin/run", "x");
    fs::create_directories(t.env.root / "B");
    TestEnv::write_file(t.env.root / "C/run", "x");
    t.add("a", "Alpha", t.env.root / "A/bin/run");     // a file: its parent is the folder
    t.add("b", "Beta", t.env.root / "B");              // a folder: itself
    t.add("c", "Gamma", t.env.root / "C/run");         // shortcut present: entry only
    t.add("gone", "Gone", t.env.root / "Deleted/run"); // folder deleted: nothing
    // The menu shortcut that is already there marks Gamma as complete, which is why no uninstall
    // shortcut appears for it further down.
    TestEnv::write_file(t.apps / "Gamma.desktop", "[Desktop Entry]\n");

    repair_store_items(t.app, t.environment);
    // One thread serves all four items.
    EXPECT_EQ(t.threads, 1);
    // The library stores the program's path, A/bin/run. With no earlier entry to go by, its parent
    // A/bin becomes the location and the program itself the icon.
    EXPECT_EQ(t.value("a", "InstallLocation"), (t.env.root / "A/bin").string());
    EXPECT_EQ(t.value("a", "DisplayIcon"), (t.env.root / "A/bin/run").string());
    // The installed version cannot be told from the files, so the value is there but empty; the
    // size below is 0 in the same way.
    EXPECT_EQ(t.value("a", "DisplayVersion"), "");
    EXPECT_EQ(t.value("b", "InstallLocation"), (t.env.root / "B").string());
    EXPECT_EQ(t.value("c", "DisplayName"), "Gamma");
    EXPECT_FALSE(t.value("gone", "DisplayName").has_value());
    auto size = t.registry.get_value(Hive::CurrentUser, win_uninstall::package_key("a"), "EstimatedSize");
    // Two things can be missing: the read can fail, or it can succeed without finding a value.
    // Both are ruled out before the number is read.
    ASSERT_TRUE(size.ok() && size->has_value());
    EXPECT_EQ((*size)->number, 0u);

    EXPECT_TRUE(fs::exists(t.apps / "Alpha.desktop"));
    EXPECT_TRUE(fs::exists(t.apps / "Beta.desktop"));
    // The repair brings back the menu shortcut and the uninstall shortcut, but not the desktop
    // one.
    EXPECT_FALSE(fs::exists(t.env.home / "Desktop/Alpha.desktop"));
    EXPECT_TRUE(fs::exists(t.env.root / "A/bin/Uninstall Alpha.desktop"));
    EXPECT_TRUE(fs::exists(t.env.root / "B/Uninstall Beta.desktop"));
    EXPECT_FALSE(fs::exists(t.env.root / "C/Uninstall Gamma.desktop"));
    // The item's folder was deleted by someone; writing a shortcut must not bring it back.
    EXPECT_FALSE(fs::exists(t.env.root / "Deleted"));
}

// An entry the install could not keep (a full disk) is found again from what the
// install left: the uninstall shortcut lies in the install folder, above the program.
TEST(StoreRepair, AMissingEntryIsRecordedWithTheFolderThatHoldsTheUninstallShortcut)
{
    Repair t;
    // The program lies two levels below the install folder. Its parent, bin/x64, would be the
    // wrong location, and the uninstall shortcut in Mid is what gives the right one away.
    fs::path mid = t.env.root / "Games/Mid";
    TestEnv::write_file(mid / "bin/x64/game", "x");
    TestEnv::write_file(mid / "Uninstall Mid  The Game.desktop", "[Desktop Entry]\n"); // ":" made safe as " "
    TestEnv::write_file(t.env.root / "Games/Other/bin/run", "x");
    t.add("mid", "Mid: The Game", mid / "bin/x64/game");
    t.add("other", "Other", t.env.root / "Games/Other/bin/run");

    repair_store_items(t.app, t.environment);
    EXPECT_EQ(t.value("mid", "InstallLocation"), mid.string());
    // No uninstall shortcut lies above this program, so its own folder is recorded.
    EXPECT_EQ(t.value("other", "InstallLocation"), (t.env.root / "Games/Other/bin").string());
    // The shortcut in Mid counts as present, so no second one is written beside the program.
    EXPECT_FALSE(fs::exists(mid / "bin/x64/Uninstall Mid  The Game.desktop"));
}

// A run killed while it wrote an uninstall shortcut leaves the writer's temporary in the
// install folder; the next start's repair takes it away, never a running process's.
TEST(StoreRepair, TemporariesOfRunsThatAreGoneLeaveTheInstallFolder)
{
    Repair t;
    fs::path folder = t.env.root / "Games/Kit";
    TestEnv::write_file(folder / "run", "x");
    t.add("kit", "Kit", folder / "run");
    // A child that has exited and been waited for gives a process id that no longer belongs to a
    // running process. It leaves through _exit so that it does not run the test program's own
    // cleanup.
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The writer's shape is a dot, the shortcut's name, a dot, the process id, a dash, a counter
    // and ".tmp". With process id 4242 this is ".Uninstall Kit.desktop.4242-0.tmp".
    fs::path gone = folder / (".Uninstall Kit.desktop." + std::to_string(child) + "-0.tmp");
    // Same shape, but with the id of this running test process, so it counts as a write still in
    // progress.
    fs::path live = folder / (".Uninstall Kit.desktop." + std::to_string(::getpid()) + "-1.tmp");
    // These two carry the dead process id as well, so only their names can spare them: one is not
    // for an uninstall shortcut, the other lacks the leading dot.
    fs::path saves = folder / (".save.dat." + std::to_string(child) + "-0.tmp");
    fs::path users = folder / ("Uninstall Kit.desktop." + std::to_string(child) + "-0.tmp");
    for (const auto& file : { gone, live, saves, users })
        TestEnv::write_file(file, "x");

    repair_store_items(t.app, t.environment);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(saves)); // not a shortcut's: the game's own
    EXPECT_TRUE(fs::exists(users)); // not of the writer's shape
}

TEST(StoreRepair, KeepsWhatTheInstallationRecorded)
{
    Repair t;
    // Two ids with one key name, each with the entry its installation wrote; the
    // program lies in bin/ below the install folder.
    fs::path plus = t.env.root / "Plus", under = t.env.root / "Under";
    TestEnv::write_file(plus / "bin/run", "x");
    TestEnv::write_file(under / "bin/run", "x");
    t.add("my+game", "Plus", plus / "bin/run");
    t.add("my_game", "Under", under / "bin/run");
    // Sizes go in as bytes and are stored in units of 1024: 10 * 1024 becomes 10. The other
    // package's 5,000,000,000,000 bytes would be 4,882,812,500 units, more than 32 bits hold, so
    // 4294967295 is stored.
    ASSERT_TRUE(win_uninstall::register_package(t.registry, t.launcher, "my+game", "Plus", "1.2", plus, plus / "bin/run",
        10 * 1024)
                    .ok());
    ASSERT_TRUE(win_uninstall::register_package(t.registry, t.launcher, "my_game", "Under", "3.4", under,
        under / "bin/run", 5'000'000'000'000ull)
                    .ok());
    // Both ids lead to one key name, so the second registration had to take another key. The keys
    // are noted here because the repair must leave each entry where it is.
    auto plus_key = *win_uninstall::find_package_entry(t.registry, "my+game");
    auto under_key = *win_uninstall::find_package_entry(t.registry, "my_game");

    repair_store_items(t.app, t.environment);
    EXPECT_EQ(win_uninstall::find_package_entry(t.registry, "my+game"), plus_key);
    EXPECT_EQ(win_uninstall::find_package_entry(t.registry, "my_game"), under_key);
    auto size_of = [&](const std::string& key) {
        auto size = t.registry.get_value(Hive::CurrentUser, key, "EstimatedSize");
        // A missing value reads as 0, which neither expected size is, so the check fails cleanly
        // instead of reading an empty optional.
        return size.ok() && size->has_value() ? (*size)->number : 0;
    };
    EXPECT_EQ(t.registry.read_string(Hive::CurrentUser, plus_key, "DisplayVersion"), "1.2");
    EXPECT_EQ(size_of(plus_key), 10u);
    // The recorded folder wins over the one the program's path suggests, which would be Plus/bin.
    EXPECT_EQ(t.registry.read_string(Hive::CurrentUser, plus_key, "InstallLocation"), plus.string());
    EXPECT_EQ(t.registry.read_string(Hive::CurrentUser, under_key, "DisplayName"), "Under");
    EXPECT_EQ(t.registry.read_string(Hive::CurrentUser, under_key, "DisplayVersion"), "3.4");
    EXPECT_EQ(size_of(under_key), 4294967295u);
    EXPECT_EQ(t.registry.read_string(Hive::CurrentUser, under_key, "InstallLocation"), under.string());
    // The uninstall shortcut comes back where the installation put it.
    EXPECT_TRUE(fs::exists(plus / "Uninstall Plus.desktop"));
    EXPECT_FALSE(fs::exists(plus / "bin/Uninstall Plus.desktop"));
    auto subkeys = t.registry.subkeys(Hive::CurrentUser, win_uninstall::uninstall_key);
    ASSERT_TRUE(subkeys.ok());
    // Exactly the two entries from before: the repair did not add a third under the shared key
    // name.
    EXPECT_EQ(subkeys->size(), 2u);
}

// A Store uninstall killed after its library save and before it removed the entry (it
// has deleted what it deletes, and the record of what a package wrote into a folder it did
// not create) leaves an entry that nothing finds. The next start removes such entries, and
// only Vendelo's own whose item and install are both gone.
TEST(StoreRepair, EntriesLeftByAKilledUninstallGoAtTheNextStart)
{
    const std::string id = "com.kill.game";
    // Takes the item out of the library and leaves files, entry and install record alone, as when
    // a user merely removes it from the list.
    auto remove_item = [&](Repair& t) {
        ASSERT_TRUE(library::modify(t.app, [&](library::LibraryData& lib) {
            library::remove_item_by_id(lib, id);
            return Status {};
        }).ok());
    };
    // Rebuilds the state of an uninstall that stopped just before its last step. The files go
    // first: the whole folder if the install made it, otherwise just bin, the package's part. Then
    // the install record and the library item go, and the uninstall entry is all that is left.
    auto killed_after_the_save = [&](Repair& t, const fs::path& folder, bool created) {
        if (created)
            fs::remove_all(folder);
        else
            fs::remove_all(folder / "bin");
        remove_install_record(t.registry, win_uninstall::data_folder(t.app.folders()), id);
        remove_item(t);
    };
    struct Case {
        std::string what;
        bool created; // the install made its folder
        // Brings about the state the repair will find; it runs after the install and after the
        // foreign entries are in place.
        std::function<void(Repair&, const fs::path&)> state;
        bool dropped;
    };
    // An entry is dropped only when the item and the install are both gone. With the folder or its
    // record still there, or the item still stored, it stays. The last row has both gone, but a
    // library that cannot be read cleanly is no proof that the item is missing.
    const Case cases[] = {
        { "killed, the install made the folder", true, [&](Repair& t, const fs::path& f) { killed_after_the_save(t, f, true); }, true },
        { "killed, the folder was the user's", false, [&](Repair& t, const fs::path& f) { killed_after_the_save(t, f, false); }, true },
        { "the item removed from the library, its folder there", true, [&](Repair& t, const fs::path&) { remove_item(t); }, false },
        { "the item removed, the user's folder and the record there", false, [&](Repair& t, const fs::path&) { remove_item(t); }, false },
        { "the folder deleted, the item stored", true, [](Repair&, const fs::path& f) { fs::remove_all(f); }, false },
        { "killed, but data.velk did not read cleanly", true,
            [&](Repair& t, const fs::path& f) {
                killed_after_the_save(t, f, true);
                // Has to come after the simulated uninstall, whose library save writes data.velk
                // itself. The list opened here is not closed, so the file does not parse.
                TestEnv::write_file(t.custom_dir() / "data.velk", "items\n  x\n    name: [\n");
            },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Repair t;
        fs::path folder = t.env.home / "Games/Kill";
        // The user's file is there before the install, which is what makes the folder the user's
        // and not the install's.
        if (!c.created)
            TestEnv::write_file(folder / "notes.txt", "mine");
        fs::path pkg = t.env.root / "kill.vdpkg";
        test_support::write_package(pkg, { { "manifest.velk", test_support::velk_manifest(id) }, { "files/bin/game", "x" } });
        auto installed = installer::install_package(t.app, { pkg.string(), folder.string(), false, false, std::nullopt, false });
        ASSERT_TRUE(installed.ok()) << installed.error().message();
        // Vendelo's own entry, pointing at a program that does not exist. The cleanup must not
        // take it for a package's leftover.
        ASSERT_TRUE(register_own_entry(t.app, "1.0", t.env.root / "gone/vendelo", 0).ok());
        // Entries under Vendelo's key names that are not an id's own: another program's, and
        // one whose link names an id of another key name. Their folders are gone too.
        const std::string root = std::string(win_uninstall::uninstall_key);
        const std::pair<std::string, std::string> foreign[] = {
            { root + "\\Vendelo.other", "\"/opt/other\" --remove" },
            { root + "\\Vendelo.claimed", "\"/opt/vendelo\" vendelo://uninstall/someone.else" },
        };
        for (const auto& [key, command] : foreign) {
            ASSERT_TRUE(t.registry.set_value(Hive::CurrentUser, key, "UninstallString", platform::RegistryValue::string(command)).ok());
            // Both foreign entries point to a folder that does not exist, so a missing folder
            // alone is shown not to be enough for removal.
            ASSERT_TRUE(t.registry.set_value(Hive::CurrentUser, key, "InstallLocation", platform::RegistryValue::string((t.env.root / "gone").string())).ok());
        }
        c.state(t, folder);

        ::testing::internal::CaptureStderr();
        repair_store_items(t.app, t.environment);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(!win_uninstall::find_package_entry(t.registry, id), c.dropped);
        // The log line has to appear exactly when the entry was dropped, so a removal does not go
        // unreported.
        EXPECT_EQ(err.find("removed the uninstall entry of " + id + ": its library item and its install are gone\n") != std::string::npos, c.dropped) << err;
        for (const auto& [key, command] : foreign)
            EXPECT_TRUE(t.registry.read_string(Hive::CurrentUser, key, "UninstallString")) << key;
        EXPECT_TRUE(t.registry.read_string(Hive::CurrentUser, root + "\\Vendelo", "UninstallString"));
        // The repair tidies entries, not files: the user's notes stay in each row that had them.
        EXPECT_EQ(fs::exists(folder / "notes.txt"), !c.created);
    }
}

TEST(StoreRepair, LibraryThatCannotLoadIsSkipped)
{
    TestEnv env;
    // No known folders: no custom folder to load a library from.
    App app(platform::Services { .folders = {},
        .registry = std::make_shared<platform::RegistryStore>(env.registry_dir),
        .links = platform::make_xdg_links() });
    int threads = 0;
    RepairEnvironment environment;
    // Counts without running the body. A repair that got as far as starting a thread would show up
    // here even if the body had nothing to do.
    environment.start_thread = [&](std::function<void()>) { ++threads; };
    repair_store_items(app, environment);
    EXPECT_EQ(threads, 0);
}

TEST(OwnEntry, WrittenToTheAppRegistryStore)
{
    AppFixture t;
    ASSERT_TRUE(register_own_entry(t.app, "0.1.11", t.launcher, 4096).ok());
    // A second store opened on the same directory, so the value is read from what was written
    // there and not from the App's own object.
    platform::RegistryStore store(t.env.registry_dir);
    // Vendelo's own entry is the plain "Vendelo" key below the uninstall root, apart from the keys
    // of the packages.
    EXPECT_EQ(store.read_string(Hive::CurrentUser, std::string(win_uninstall::uninstall_key) + "\\Vendelo", "DisplayVersion"),
        "0.1.11");
}
