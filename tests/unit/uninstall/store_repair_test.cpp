#include "uninstall/store_repair.h"
#include "../installer/install_fixture.h"
#include "library/library_store.h"
#include "platform/registry_store.h"
#include "uninstall/win_uninstall.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace vendelo;
using namespace vendelo::uninstall;
using platform::Hive;
using test_support::AppFixture;
using test_support::TestEnv;
namespace fs = std::filesystem;

namespace {

struct Repair : AppFixture {
    Repair() : registry(env.registry_dir)
    {
        environment.start_thread = [this](std::function<void()> body) {
            ++threads;
            body();
        };
    }

    void add(const std::string& id, const std::string& name, const fs::path& install_path, const std::string& source = "store")
    {
        library::Item item;
        item.id = id;
        item.name = name;
        item.install_path = install_path.string();
        item.source = source;
        item.version = "9";
        item.gradient = { "#1", "#2" };
        ASSERT_TRUE(library::modify(app, [&](library::LibraryData& lib) {
            library::replace_item_by_id(lib, item);
            return Status {};
        }).ok());
    }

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
    TestEnv::write_file(t.apps / "Gamma.desktop", "[Desktop Entry]\n");

    repair_store_items(t.app, t.environment);
    EXPECT_EQ(t.threads, 1);
    EXPECT_EQ(t.value("a", "InstallLocation"), (t.env.root / "A/bin").string());
    EXPECT_EQ(t.value("a", "DisplayIcon"), (t.env.root / "A/bin/run").string());
    EXPECT_EQ(t.value("a", "DisplayVersion"), "");
    EXPECT_EQ(t.value("b", "InstallLocation"), (t.env.root / "B").string());
    EXPECT_EQ(t.value("c", "DisplayName"), "Gamma");
    EXPECT_FALSE(t.value("gone", "DisplayName").has_value());
    auto size = t.registry.get_value(Hive::CurrentUser, win_uninstall::package_key("a"), "EstimatedSize");
    ASSERT_TRUE(size.ok() && size->has_value());
    EXPECT_EQ((*size)->number, 0u);

    EXPECT_TRUE(fs::exists(t.apps / "Alpha.desktop"));
    EXPECT_TRUE(fs::exists(t.apps / "Beta.desktop"));
    EXPECT_FALSE(fs::exists(t.env.home / "Desktop/Alpha.desktop"));
    EXPECT_TRUE(fs::exists(t.env.root / "A/bin/Uninstall Alpha.desktop"));
    EXPECT_TRUE(fs::exists(t.env.root / "B/Uninstall Beta.desktop"));
    EXPECT_FALSE(fs::exists(t.env.root / "C/Uninstall Gamma.desktop"));
    EXPECT_FALSE(fs::exists(t.env.root / "Deleted"));
}

// An entry the install could not keep (a full disk) is found again from what the
// install left: the uninstall shortcut lies in the install folder, above the program.
TEST(StoreRepair, AMissingEntryIsRecordedWithTheFolderThatHoldsTheUninstallShortcut)
{
    Repair t;
    fs::path mid = t.env.root / "Games/Mid";
    TestEnv::write_file(mid / "bin/x64/game", "x");
    TestEnv::write_file(mid / "Uninstall Mid  The Game.desktop", "[Desktop Entry]\n"); // ":" made safe as " "
    TestEnv::write_file(t.env.root / "Games/Other/bin/run", "x");
    t.add("mid", "Mid: The Game", mid / "bin/x64/game");
    t.add("other", "Other", t.env.root / "Games/Other/bin/run");

    repair_store_items(t.app, t.environment);
    EXPECT_EQ(t.value("mid", "InstallLocation"), mid.string());
    EXPECT_EQ(t.value("other", "InstallLocation"), (t.env.root / "Games/Other/bin").string());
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
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    fs::path gone = folder / (".Uninstall Kit.desktop." + std::to_string(child) + "-0.tmp");
    fs::path live = folder / (".Uninstall Kit.desktop." + std::to_string(::getpid()) + "-1.tmp");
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
    ASSERT_TRUE(win_uninstall::register_package(t.registry, t.launcher, "my+game", "Plus", "1.2", plus, plus / "bin/run",
        10 * 1024)
                    .ok());
    ASSERT_TRUE(win_uninstall::register_package(t.registry, t.launcher, "my_game", "Under", "3.4", under,
        under / "bin/run", 5'000'000'000'000ull)
                    .ok());
    auto plus_key = *win_uninstall::find_package_entry(t.registry, "my+game");
    auto under_key = *win_uninstall::find_package_entry(t.registry, "my_game");

    repair_store_items(t.app, t.environment);
    EXPECT_EQ(win_uninstall::find_package_entry(t.registry, "my+game"), plus_key);
    EXPECT_EQ(win_uninstall::find_package_entry(t.registry, "my_game"), under_key);
    auto size_of = [&](const std::string& key) {
        auto size = t.registry.get_value(Hive::CurrentUser, key, "EstimatedSize");
        return size.ok() && size->has_value() ? (*size)->number : 0;
    };
    EXPECT_EQ(t.registry.read_string(Hive::CurrentUser, plus_key, "DisplayVersion"), "1.2");
    EXPECT_EQ(size_of(plus_key), 10u);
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
    EXPECT_EQ(subkeys->size(), 2u);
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
    environment.start_thread = [&](std::function<void()>) { ++threads; };
    repair_store_items(app, environment);
    EXPECT_EQ(threads, 0);
}

TEST(OwnEntry, WrittenToTheAppRegistryStore)
{
    AppFixture t;
    ASSERT_TRUE(register_own_entry(t.app, "0.1.11", t.launcher, 4096).ok());
    platform::RegistryStore store(t.env.registry_dir);
    EXPECT_EQ(store.read_string(Hive::CurrentUser, std::string(win_uninstall::uninstall_key) + "\\Vendelo", "DisplayVersion"),
        "0.1.11");
}
