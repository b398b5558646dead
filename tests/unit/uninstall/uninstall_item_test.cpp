#include "uninstall/uninstall_item.h"
#include "../installer/install_fixture.h"
#include "../installer/package_builder.h"
#include "installer/install.h"
#include "library/library_store.h"
#include "platform/registry_store.h"
#include "platform/shell_links.h"
#include "uninstall/win_uninstall.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace vendelo;
using namespace vendelo::uninstall;
using platform::Hive;
using platform::RegistryValue;
using test_support::AppFixture;
using test_support::TestEnv;
namespace fs = std::filesystem;

namespace {

const std::string hklm_root = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string wow_root = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

class RecordingLinks final : public platform::ShellLinks {
public:
    Status create_shortcuts(const std::string&, const std::string&, bool, bool) override { return {}; }
    Status write_uninstall_shortcut(const std::string&, const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }
    Status remove_shortcuts(const std::string& safe_name) override
    {
        removed.push_back(safe_name);
        return {};
    }
    std::optional<fs::path> start_menu_shortcut_path(const std::string&) const override { return std::nullopt; }
    std::vector<std::string> removed;
};

struct Uninstaller : AppFixture {
    Uninstaller() : registry(env.registry_dir) { environment.registry = &registry; }

    void add_item(const std::string& id, const std::string& install_path, const std::string& source,
        const std::string& name = "Item")
    {
        library::Item item;
        item.id = id;
        item.name = name;
        item.install_path = install_path;
        item.source = source;
        item.gradient = { "#1", "#2" };
        ASSERT_TRUE(library::modify(app, [&](library::LibraryData& lib) {
            library::replace_item_by_id(lib, item);
            return Status {};
        }).ok());
    }

    void set(Hive hive, const std::string& key, const std::string& name, const std::string& value)
    {
        ASSERT_TRUE(registry.set_value(hive, key, name, RegistryValue::string(value)).ok());
    }

    UninstallerInfo find(const std::string& id)
    {
        auto info = find_uninstaller(app, id, environment);
        EXPECT_TRUE(info.ok()) << info.error().message();
        return info.ok() ? info.value() : UninstallerInfo {};
    }

    platform::RegistryStore registry;
    UninstallEnvironment environment;
};

UninstallerInfo uninstaller(const std::string& target) { return { "uninstaller", target, target }; }

} // namespace

TEST(NormalizeForMatch, Table)
{
    EXPECT_EQ(normalize_for_match("  \"C:\\GAMES\\Foo\\\"  "), "c:\\games\\foo");
    EXPECT_EQ(normalize_for_match("C:\\Games\\Foo\\//"), "c:\\games\\foo");
    EXPECT_EQ(normalize_for_match("\xC3\x89T\xC3\x89/"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(normalize_for_match("   "), "");
}

TEST(InstallFolderOf, Table)
{
    TestEnv env;
    TestEnv::write_file(env.root / "g/game", "x");
    fs::create_directories(env.root / "g/dir.d");
    EXPECT_EQ(install_folder_of(env.root / "g/dir.d"), env.root / "g/dir.d");
    EXPECT_EQ(install_folder_of(env.root / "g/game"), env.root / "g");
    EXPECT_EQ(install_folder_of(env.root / "m/x.exe"), env.root / "m");
    EXPECT_EQ(install_folder_of(env.root / "m/.bashrc"), env.root / "m/.bashrc");
    EXPECT_EQ(install_folder_of(env.root / "m/folder"), env.root / "m/folder");
    EXPECT_EQ(install_folder_of("x.exe"), fs::path("x.exe"));
}

TEST(FindUninstaller, RegistryMatches)
{
    struct Case {
        std::string name;
        std::vector<std::tuple<Hive, std::string, std::string, std::string>> values;
        UninstallerInfo expected;
    };
    const std::string foo = "C:\\Games\\Foo";
    const std::vector<Case> cases = {
        { "location with other case and a trailing separator",
            { { Hive::LocalMachine, hklm_root + "\\A", "InstallLocation", "C:\\GAMES\\Foo\\" },
                { Hive::LocalMachine, hklm_root + "\\A", "UninstallString", "x" } },
            uninstaller("x") },
        { "quoted location, quiet form preferred",
            { { Hive::LocalMachine, hklm_root + "\\A", "InstallLocation", "\"C:\\Games\\Foo\"" },
                { Hive::LocalMachine, hklm_root + "\\A", "UninstallString", "x" },
                { Hive::LocalMachine, hklm_root + "\\A", "QuietUninstallString", "q" } },
            uninstaller("q") },
        { "no location, the command holds the folder",
            { { Hive::CurrentUser, hklm_root + "\\A", "UninstallString", "\"C:\\Games\\Foo\\unins000.exe\"" } },
            uninstaller("\"C:\\Games\\Foo\\unins000.exe\"") },
        { "Foobar listed first matches by substring",
            { { Hive::LocalMachine, hklm_root + "\\A_Foobar", "UninstallString", "C:\\Games\\Foobar\\u.exe" },
                { Hive::LocalMachine, hklm_root + "\\B_Foo", "InstallLocation", foo },
                { Hive::LocalMachine, hklm_root + "\\B_Foo", "UninstallString", "foo-cmd" } },
            uninstaller("C:\\Games\\Foobar\\u.exe") },
        { "empty quiet falls back; both empty passed over; 64-bit key before 32-bit before user",
            { { Hive::CurrentUser, hklm_root + "\\A", "InstallLocation", foo },
                { Hive::CurrentUser, hklm_root + "\\A", "UninstallString", "user" },
                { Hive::LocalMachine, wow_root + "\\A", "InstallLocation", foo },
                { Hive::LocalMachine, wow_root + "\\A", "QuietUninstallString", "" },
                { Hive::LocalMachine, wow_root + "\\A", "UninstallString", "wow" },
                { Hive::LocalMachine, hklm_root + "\\A", "InstallLocation", foo },
                { Hive::LocalMachine, hklm_root + "\\A", "QuietUninstallString", "" },
                { Hive::LocalMachine, hklm_root + "\\A", "UninstallString", "" } },
            uninstaller("wow") },
        { "no entry and no file", {}, { "none", "", "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Uninstaller t;
        t.add_item("foo", foo, "registry");
        for (const auto& [hive, key, name, value] : c.values)
            t.set(hive, key, name, value);
        EXPECT_EQ(t.find("foo"), c.expected);
    }
}

TEST(FindUninstaller, FileSearch)
{
    {
        Uninstaller t;
        fs::path folder = t.env.root / "App";
        TestEnv::write_file(folder / "unins001.exe", "");
        TestEnv::write_file(folder / "Uninstall.EXE", "");
        fs::create_directories(folder / "uninst.exe"); // a folder never counts
        t.add_item("a", (folder / "app.exe").string(), "");
        EXPECT_EQ(t.find("a"), uninstaller((folder / "Uninstall.EXE").string()));
    }
    {
        Uninstaller t;
        fs::path folder = t.env.root / "App";
        TestEnv::write_file(folder / "unins001.exe", "");
        TestEnv::write_file(folder / "uninstaller_x.exe", "");
        t.add_item("a", folder.string(), "");
        auto info = t.find("a");
        EXPECT_EQ(info.method, "uninstaller");
        EXPECT_TRUE(info.target == (folder / "unins001.exe").string() || info.target == (folder / "uninstaller_x.exe").string());
    }
    {
        Uninstaller t;
        fs::path folder = t.env.root / "App";
        TestEnv::write_file(folder / "uninst.txt", "");
        t.add_item("a", folder.string(), "");
        EXPECT_EQ(t.find("a"), (UninstallerInfo { "none", "", "" }));
    }
    Uninstaller t;
    auto missing = find_uninstaller(t.app, "nope", t.environment);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "item not found: nope");
}

TEST(FindUninstaller, StoreWalk)
{
    Uninstaller t;
    fs::path games = t.env.root / "Games";
    t.add_item("a", (games / "My Game/bin/game.exe").string(), "store", "My Game");
    t.add_item("mygame", (games / "MYGAME/bin/game.exe").string(), "store", "Something");
    t.add_item("b", (games / "Other/bin/game.exe").string(), "store", "Unrelated");
    t.add_item("c", (games / "Dots/run").string(), "store", "Dots...");
    EXPECT_EQ(t.find("a"), (UninstallerInfo { "store", (games / "My Game").string(), (games / "My Game").string() }));
    EXPECT_EQ(t.find("mygame"), (UninstallerInfo { "store", (games / "MYGAME").string(), (games / "MYGAME").string() }));
    EXPECT_EQ(t.find("b"), (UninstallerInfo { "store", (games / "Other/bin").string(), (games / "Other/bin").string() }));
    EXPECT_EQ(t.find("c").target, (games / "Dots").string());
    EXPECT_EQ(uninstaller_info_to_json(t.find("a")).dump(),
        Json({ { "method", "store" }, { "target", (games / "My Game").string() }, { "display", (games / "My Game").string() } }).dump());
}

TEST(SplitUninstallCommand, Table)
{
    struct Case {
        std::string text;
        std::string program;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        { "\"C:\\Program Files\\App\\unins000.exe\" /SILENT", "C:\\Program Files\\App\\unins000.exe", { "/SILENT" } },
        { "MsiExec.exe /X{ID}", "MsiExec.exe", { "/X{ID}" } },
        { "C:\\Program Files\\App\\uninstall.exe", "C:\\Program Files\\App\\uninstall.exe", {} },
        { "  \"unterminated x", "\"unterminated x", {} },
        { "a.EXE  one \t \"two three\"  ", "a.EXE", { "one", "\"two", "three\"" } },
        { "   ", "", {} },
    };
    for (const auto& c : cases) {
        auto command = split_uninstall_command(c.text);
        EXPECT_EQ(command.program, c.program) << c.text;
        EXPECT_EQ(command.args, c.args) << c.text;
    }
}

TEST(UninstallItem, UninstallerIsStartedWithItsArgumentsInItsFolder)
{
    Uninstaller t;
    fs::path folder = t.env.root / "P F" / "App";
    fs::path out = t.env.root / "ran.txt";
    std::ostringstream script;
    script << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > '" << out.string() << ".tmp'; mv '"
           << out.string() << ".tmp' '" << out.string() << "'\n";
    TestEnv::write_executable(folder / "unins000.exe", script.str());
    t.add_item("a", folder.string(), "");
    std::ostringstream command;
    command << '"' << (folder / "unins000.exe").string() << "\" /SILENT  x";
    ASSERT_TRUE(uninstall_item(t.app, "a", "uninstaller", command.str(), t.environment).ok());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(TestEnv::read_file(out), folder.string() + "\n[/SILENT]\n[x]\n");
    auto lib = library::load(t.app);
    ASSERT_TRUE(lib.ok());
    EXPECT_EQ(lib->items.size(), 1u);

    EXPECT_EQ(uninstall_item(t.app, "a", "uninstaller", "   ", t.environment).error().message(), "empty uninstaller command");
    EXPECT_EQ(uninstall_item(t.app, "a", "uninstaller", (t.env.root / "missing.exe").string(), t.environment)
                  .error()
                  .message(),
        "failed to launch uninstaller: No such file or directory");
    EXPECT_EQ(uninstall_item(t.app, "a", "none", "", t.environment).error().message(), "unknown uninstall method: none");
}

TEST(DeletionGuard, TextRules)
{
    for (const char* refused : { "C:\\Users", "C:\\Users\\", "c:/windows", "D:\\Games", "D:\\", "/a", "/", "C:\\Program Files (x86)" })
        EXPECT_FALSE(passes_path_text_rules(refused)) << refused;
    for (const char* accepted : { "D:\\Games\\Foo", "C:\\Users\\Someone\\Game", "/a/b" })
        EXPECT_TRUE(passes_path_text_rules(accepted)) << accepted;
}

TEST(DeletionGuard, RefusesFoldersThatHoldHomeDataOrOtherItems)
{
    Uninstaller t;
    fs::path games = t.env.root / "Games";
    fs::create_directories(games / "Foo");
    fs::create_directories(t.custom_dir());
    t.add_item("other", (games / "Shared/other/run").string(), "catalog");
    fs::create_directories(games / "Shared/mine");
    fs::create_directories(t.env.home / "stuff");
    const fs::path refused[] = {
        games / "Missing",
        t.env.home,
        t.env.home / ".local/share/Quorvane",
        t.env.home / ".local/share/Quorvane/Vendelo/custom",
        games / "Shared",
        t.env.root,
    };
    for (const auto& target : refused) {
        auto status = uninstall_item(t.app, "mine", "store", target.string(), t.environment);
        ASSERT_FALSE(status.ok()) << target;
        EXPECT_EQ(status.error().message(), "refusing to delete unsafe path: " + target.string());
        EXPECT_TRUE(fs::exists(target) || target == games / "Missing");
    }
    EXPECT_TRUE(uninstall_item(t.app, "mine", "store", (games / "Shared/mine").string(), t.environment).ok());
    EXPECT_FALSE(fs::exists(games / "Shared/mine"));
    EXPECT_TRUE(fs::exists(games / "Shared"));
}

TEST(UninstallItem, StoreUninstallAfterARealInstall)
{
    Uninstaller t;
    fs::path folder = t.env.root / "Games" / "Test Game";
    fs::path pkg = t.env.root / "p.vdpkg";
    test_support::write_package(pkg, { { "manifest.velk", test_support::velk_manifest() }, { "files/bin/game", "x" } });
    installer::InstallOptions options { pkg.string(), folder.string(), true, true, std::nullopt, false };
    installer::InstallEnvironment install_env;
    install_env.registry = &t.registry;
    ASSERT_TRUE(installer::install_package(t.app, options, install_env).ok());
    fs::path start_menu = t.env.home / ".local/share/applications/Quorvane";
    ASSERT_TRUE(fs::exists(start_menu / "Test Game.desktop"));
    ASSERT_TRUE(t.registry.open_key(Hive::CurrentUser, win_uninstall::package_key("com.test.game")).ok());

    auto info = t.find("com.test.game");
    EXPECT_EQ(info.method, "store");
    EXPECT_EQ(info.target, folder.string()); // the level named like the item
    size_t changes_before = t.sink->texts("library-changed").size();
    ASSERT_TRUE(uninstall_item(t.app, "com.test.game", "store", folder.string(), t.environment).ok());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(t.sink->texts("library-changed").size(), changes_before + 1);
    EXPECT_FALSE(t.registry.open_key(Hive::CurrentUser, win_uninstall::package_key("com.test.game")).ok());
    EXPECT_FALSE(fs::exists(t.env.home / "Desktop/Test Game.desktop"));
    EXPECT_FALSE(fs::exists(start_menu));
    auto lib = library::load(t.app);
    ASSERT_TRUE(lib.ok());
    for (const auto& item : lib->items)
        EXPECT_NE(item.id, "com.test.game");
}

TEST(UninstallItem, StoreItemNotInTheLibraryDeletesFolderAndEntryButNoShortcuts)
{
    Uninstaller t;
    RecordingLinks links;
    t.environment.links = &links;
    fs::path folder = t.env.root / "Games" / "Gone";
    TestEnv::write_file(folder / "f", "x");
    ASSERT_TRUE(win_uninstall::register_package(t.registry, fs::path("/v"), "gone", "Gone", "1", folder, folder, 0).ok());
    ASSERT_TRUE(uninstall_item(t.app, "gone", "store", folder.string(), t.environment).ok());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(t.registry.open_key(Hive::CurrentUser, win_uninstall::package_key("gone")).ok());
    EXPECT_TRUE(links.removed.empty());

    t.add_item("named", (t.env.root / "Games/Named/run").string(), "store", "Na:me");
    fs::create_directories(t.env.root / "Games/Named");
    ASSERT_TRUE(uninstall_item(t.app, "named", "store", (t.env.root / "Games/Named").string(), t.environment).ok());
    EXPECT_EQ(links.removed, std::vector<std::string> { "Na me" });
}
