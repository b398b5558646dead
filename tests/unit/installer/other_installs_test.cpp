// One folder, one library item's install: a package never goes into a folder that holds,
// or lies in, another item's install, so no uninstall takes another item's files along.
#include "installer/install.h"
#include "installer_fixture.h"
#include "library/library_file.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace vendelo;
using namespace vendelo::installer;
using test_support::Installer;
using test_support::manifest_text;
using test_support::PackageEntry;
using test_support::TestEnv;
using test_support::tree_of;
namespace fs = std::filesystem;

namespace {

const std::string addon_id = "com.other.addon";

// Another package (a game's add-on) that shares the game's executable path.
std::vector<PackageEntry> addon_entries()
{
    return { { "manifest.velk",
                 "id " + addon_id
                     + "\nname Add-on\nversion v1\ntype game\nexecutable bin/game\nsize 10\n"
                       "gradient\n  - \"#112233\"\n  - \"#445566\"\npre_install Write-Host pre\n" },
        { "files/bin/game", "add-on" }, { "files/addon.dat", "add-on data" } };
}

library::Item stored_item(const std::string& id, const std::string& name, const std::string& source,
    const fs::path& program)
{
    library::Item item;
    item.id = id;
    item.name = name;
    item.source = source;
    item.install_path = program.string();
    item.gradient = { "#1", "#2" };
    item.version = "1";
    return item;
}

// Writes data.velk with exactly these items (no merge drops any).
void store_items(Installer& t, const std::vector<library::Item>& items)
{
    library::LibraryData library;
    library.items = items;
    ASSERT_TRUE(library::save_library(t.app.custom_dir(), library).ok());
}

} // namespace

// The game is in Games/Test Game, a tool added by hand in Tools/Notes. The add-on is
// refused, before any script runs or anything is written, wherever it would meet either;
// beside them it installs.
TEST(InstallPackage, AFolderWithAnotherItemsInstallIsRefusedBeforeAnythingIsWritten)
{
    Installer t;
    ASSERT_TRUE(t.install(t.package(test_support::version_entries(1)), false, false).ok());
    fs::path notes = t.env.root / "Tools/Notes";
    TestEnv::write_file(notes / "notes", "the tool");
    ASSERT_TRUE(library::modify(t.app, [&](library::LibraryData& library) {
        library::replace_item_by_id(library, stored_item("notes", "Notes", "", notes / "notes"));
        return Status {};
    }).ok());
    fs::create_directory_symlink(t.folder, t.env.root / "Link to the game");
    fs::path addon = t.env.root / "addon.vdpkg";
    test_support::write_package(addon, addon_entries());

    const std::string game = "Test Game (com.test.game)";
    const std::pair<fs::path, std::string> cases[] = {
        { t.folder, "it holds the install of " + game },
        { t.folder.string() + "/", "it holds the install of " + game },
        { t.env.root / "Link to the game", "it holds the install of " + game },
        { t.env.root / "Games", "it holds the install of " + game },
        { t.folder / "dlc", "it lies inside the install of " + game },
        { notes, "it holds the install of Notes (notes)" },
        { t.env.root / "Tools", "it holds the install of Notes (notes)" },
    };
    for (const auto& [target, reason] : cases) {
        SCOPED_TRACE(target);
        auto before = tree_of(t.env.root);
        auto changes = t.sink->texts("library-changed").size();
        auto status = t.run({ addon.string(), target.string(), true, true, std::nullopt, false });
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message(), "refusing to install into " + target.string() + ": " + reason);
        EXPECT_EQ(tree_of(t.env.root), before);
        EXPECT_TRUE(t.env.powershell_calls().empty());
        EXPECT_EQ(t.sink->texts("library-changed").size(), changes);
        EXPECT_FALSE(t.has_entry(addon_id));
    }
    EXPECT_EQ(TestEnv::read_file(t.folder / "bin/game"), "#!/bin/sh\n# v1\n");

    // Beside the game, the add-on has a folder of its own.
    auto beside = t.run({ addon.string(), (t.env.root / "Games/Add-on").string(), false, false, std::nullopt, false });
    ASSERT_TRUE(beside.ok()) << beside.error().message();
    EXPECT_TRUE(t.item(addon_id).has_value());
}

// The stored items decide, also one the merged library list leaves out (it keeps one of
// two items with the same program path).
TEST(InstallPackage, AnotherItemIsJudgedAsDataVelkStoresIt)
{
    Installer t;
    fs::path first = t.env.root / "Games/First", second = t.env.root / "Games/Second";
    TestEnv::write_file(first / "bin/game", "first");
    fs::create_directories(second);
    auto older = stored_item("com.first", "First", "store", first / "bin/game");
    auto newer = stored_item("com.second", "Second", "store", first / "bin/game");
    older.added_at = 1;
    newer.added_at = 2;
    store_items(t, { older, newer });
    ASSERT_TRUE(win_uninstall::register_package(t.registry, t.launcher, "com.second", "Second", "1", second,
        first / "bin/game", 0)
                    .ok());

    fs::path addon = t.env.root / "addon.vdpkg";
    test_support::write_package(addon, addon_entries());
    auto status = t.run({ addon.string(), second.string(), false, false, std::nullopt, false });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(),
        "refusing to install into " + second.string() + ": it holds the install of Second (com.second)");
    EXPECT_TRUE(fs::is_empty(second));
}

// An install over the same item stays allowed: a reinstall, an update, and an update of a
// folder that already held two items before installs were kept apart.
TEST(InstallPackage, TheSameItemMayInstallOverItsOwnFolder)
{
    Installer t;
    ASSERT_TRUE(t.install(t.package(test_support::version_entries(1)), false, false).ok());
    ASSERT_TRUE(t.install(t.package(test_support::version_entries(2)), false, false).ok());
    EXPECT_EQ(t.item()->version, "v2");

    ASSERT_TRUE(win_uninstall::register_package(t.registry, t.launcher, addon_id, "Add-on", "0", t.folder,
        t.folder / "bin/game", 0)
                    .ok());
    auto status = t.run({ t.package(addon_entries()).string(), t.folder.string(), false, false, std::nullopt, true });
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_EQ(TestEnv::read_file(t.folder / "addon.dat"), "add-on data");
}

// Two packages into one folder at once: the second waits for the folder while the first
// installs, and once the first has recorded itself the second is refused, untouched.
TEST(InstallPackage, APackageThatWaitedForTheFolderIsRefusedOnceAnotherIsRecordedThere)
{
    Installer t;
    fs::path game = t.env.root / "game.vdpkg", addon = t.env.root / "addon.vdpkg";
    test_support::write_package(game, test_support::version_entries(1));
    test_support::write_package(addon, addon_entries());
    std::atomic<bool> holding { false }, release { false };
    std::thread first([&] {
        auto status = t.run({ game.string(), t.folder.string(), false, false, std::nullopt, false },
            [&](std::string_view step, uint64_t n) {
                if (step == "staged" && n == 1) {
                    holding = true;
                    test::eventually([&] { return release.load(); });
                }
            });
        EXPECT_TRUE(status.ok()) << status.error().message();
    });
    ASSERT_TRUE(test::eventually([&] { return holding.load(); }));
    Status second_status;
    std::thread second([&] {
        second_status = t.run({ addon.string(), t.folder.string(), false, false, std::nullopt, false });
    });
    // Past its first checks, the add-on's install is at the folder's lock.
    EXPECT_TRUE(test::eventually([&] {
        auto texts = t.sink->texts("install-progress");
        return std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
            return text.find("Extracting files...") != std::string::npos && text.find(addon_id) != std::string::npos;
        });
    }));
    release = true;
    first.join();
    second.join();
    ASSERT_FALSE(second_status.ok());
    EXPECT_EQ(second_status.error().message(),
        "refusing to install into " + t.folder.string() + ": it holds the install of Test Game (com.test.game)");
    EXPECT_EQ(TestEnv::read_file(t.folder / "bin/game"), "#!/bin/sh\n# v1\n");
    EXPECT_FALSE(fs::exists(t.folder / "addon.dat"));
    EXPECT_FALSE(t.item(addon_id).has_value());
}
