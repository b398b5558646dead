/*
 * Follows an item from the question of how it can be removed to its removal. find_uninstaller
 * picks a method and a target from the registry, the files or the Store entry, and uninstall_item
 * carries them out: it launches a command for "uninstaller", and for "store" deletes files,
 * shortcuts, library item and entry. Before deleting, a Store uninstall compares the target with
 * the recorded folder and applies the path rules, then uses the install records to decide between
 * the whole folder and the package's own files. The fixtures prepare that state piece by piece, so
 * a test can leave just one rule to decide.
 */
#include "uninstall/uninstall_item.h"
#include "../installer/install_fixture.h"
#include "../installer/package_builder.h"
#include "installer/install.h"
#include "library/library_codec.h"
#include "library/library_store.h"
#include "platform/registry_store.h"
#include "platform/shell_links.h"
#include "shortcuts/names.h"
#include "uninstall/install_record.h"
#include "uninstall/win_uninstall.h"

#include <algorithm>
#include <chrono>
#include <functional>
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

// The 64-bit and 32-bit views of the uninstall list. Despite its name, the first path is used
// below the current user's hive as well.
const std::string hklm_root = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string wow_root = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Stands in for the platform's shortcuts: each call succeeds without touching the disk, and the
// names given for removal are kept. Tests can then tell "not asked to remove" from "nothing there
// to remove".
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

// An App in a temporary world, plus a registry store on the directory the App uses. `adjust` gets
// at the services before the App is built, which is how tests swap the shortcuts or move the known
// folders.
struct Uninstaller : AppFixture {
    explicit Uninstaller(const Adjust& adjust = {}) : AppFixture(adjust), registry(env.registry_dir) {}

    // Adds just the library item. Files and registry entries are separate steps, so a test can
    // leave any of them out.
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

    // Writes one raw string value. Entries of other programs are made this way, without the rules
    // register_package applies.
    void set(Hive hive, const std::string& key, const std::string& name, const std::string& value)
    {
        ASSERT_TRUE(registry.set_value(hive, key, name, RegistryValue::string(value)).ok());
    }

    // Installs a package whose `bin`-less or `bin/` program and name the case chooses.
    void install(const std::string& id, const std::string& name, const std::string& executable, const fs::path& folder)
    {
        // The counter gives each package its own file, so a test can install several without one
        // overwriting another.
        fs::path pkg = env.root / ("pkg-" + std::to_string(++packages) + ".vdpkg");
        std::string manifest = "id \"" + id + "\"\nname \"" + name + "\"\nversion v1\ntype GAME\nexecutable " + executable
            + "\nsize 12\ngradient\n  - \"#112233\"\n  - \"#445566\"\nshortcuts\n  desktop true\n  start_menu true\n";
        // The manifest's executable is relative to files/, so the same text names the program in
        // both places. The data file shows whether more than the program is removed.
        test_support::write_package(pkg, { { "manifest.velk", manifest }, { "files/" + executable, "x" }, { "files/data/d.txt", "d" } });
        installer::InstallOptions options { pkg.string(), folder.string(), true, true, std::nullopt, false };
        auto installed = installer::install_package(app, options);
        ASSERT_TRUE(installed.ok()) << installed.error().message();
    }

    // A package with a program, data, a folder of its own and one beside the user's saves.
    void install_package(const fs::path& folder)
    {
        fs::path pkg = env.root / ("pkg-" + std::to_string(++packages) + ".vdpkg");
        // The entries with `true` are folders, one of which stays empty. saves/default.dat goes
        // into a folder where the tests also keep the user's own saves, so that folder ends up
        // with files of both.
        test_support::write_package(pkg, { { "manifest.velk", test_support::velk_manifest() }, { "files/bin/game", "x" }, { "files/data/", "", true }, { "files/data/levels/one.lvl", "1" }, { "files/empty/", "", true }, { "files/saves/default.dat", "d" } });
        installer::InstallOptions options { pkg.string(), folder.string(), true, true, std::nullopt, false };
        auto installed = installer::install_package(app, options);
        ASSERT_TRUE(installed.ok()) << installed.error().message();
    }

    // An uninstall entry as an installation into `folder` leaves it.
    void record(const std::string& id, const fs::path& folder)
    {
        // Writes the entry and nothing else: no library item and no record of what the package
        // wrote. The folder need not exist, which the tests with missing or refused targets rely
        // on.
        ASSERT_TRUE(win_uninstall::register_package(registry, launcher, id, "Item", "1", folder, folder, 0).ok());
    }

    // The store method with the target as the page would send it back, which need not be the
    // folder find() reports.
    Status uninstall(const std::string& id, const fs::path& target)
    {
        return uninstall_item(app, id, "store", target.string());
    }

    UninstallerInfo find(const std::string& id)
    {
        // An error is reported here and turned into an empty answer, so the caller's comparison
        // fails too instead of reading a value that is not there.
        auto info = find_uninstaller(app, id);
        EXPECT_TRUE(info.ok()) << info.error().message();
        return info.ok() ? info.value() : UninstallerInfo {};
    }

    platform::RegistryStore registry;
    int packages = 0;
};

// The plan expected for a Store item: the install folder is both what is deleted and what is
// shown.
UninstallerInfo store(const fs::path& target) { return { "store", target.string(), target.string() }; }

} // namespace

namespace vendelo::uninstall {
// Lets GoogleTest print the plan in a failure. It has to be in the type's own namespace, because
// GoogleTest finds it by argument-dependent lookup.
void PrintTo(const UninstallerInfo& info, std::ostream* out)
{
    *out << "{" << info.method << ", " << info.target << ", " << info.display << "}";
}
} // namespace vendelo::uninstall

namespace {

// The plan expected for another program's uninstaller: the whole command text is both target and
// display.
UninstallerInfo uninstaller(const std::string& target) { return { "uninstaller", target, target }; }

} // namespace

TEST(NormalizeForMatch, Table)
{
    // Blanks and quotes around the path go first, then the trailing separator, and the rest is put
    // in lower case.
    EXPECT_EQ(normalize_for_match("  \"C:\\GAMES\\Foo\\\"  "), "c:\\games\\foo");
    // Trailing separators go however many there are and of whichever kind.
    EXPECT_EQ(normalize_for_match("C:\\Games\\Foo\\//"), "c:\\games\\foo");
    // Capital E acute, the bytes C3 89, becomes C3 A9: lowering goes beyond ASCII and works on
    // UTF-8.
    EXPECT_EQ(normalize_for_match("\xC3\x89T\xC3\x89/"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(normalize_for_match("   "), "");
}

TEST(InstallFolderOf, Table)
{
    TestEnv env;
    TestEnv::write_file(env.root / "g/game", "x");
    fs::create_directories(env.root / "g/dir.d");
    // A folder that exists is its own answer, even with a dot in its name that looks like an
    // extension.
    EXPECT_EQ(install_folder_of(env.root / "g/dir.d"), env.root / "g/dir.d");
    EXPECT_EQ(install_folder_of(env.root / "g/game"), env.root / "g");
    // Nothing exists at this path, so the name decides: an extension means a program, and its
    // parent is the folder.
    EXPECT_EQ(install_folder_of(env.root / "m/x.exe"), env.root / "m");
    // The standard library sees no extension in a name that merely starts with a dot, so this
    // counts as a folder.
    EXPECT_EQ(install_folder_of(env.root / "m/.bashrc"), env.root / "m/.bashrc");
    EXPECT_EQ(install_folder_of(env.root / "m/folder"), env.root / "m/folder");
    // A bare file name has no parent to give, so it comes back as it is.
    EXPECT_EQ(install_folder_of("x.exe"), fs::path("x.exe"));
}

TEST(FindUninstaller, RegistryMatches)
{
    struct Case {
        std::string name;
        // Hive, key, value name and text; values with the same hive and key make up one entry.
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
        // A source other than "store" sends the search to the registry and the files; a Store item
        // goes by its own entry.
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
        // app.exe does not exist, but its extension makes App the folder to search. Uninstall.EXE
        // wins over unins001.exe there, whatever the case of its letters.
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
        // Neither file has a name that is preferred, and the order in which a folder lists its
        // files is not fixed, so both answers are right.
        EXPECT_TRUE(info.target == (folder / "unins001.exe").string() || info.target == (folder / "uninstaller_x.exe").string());
    }
    {
        Uninstaller t;
        fs::path folder = t.env.root / "App";
        // The name fits, but a .txt file is not a program to start.
        TestEnv::write_file(folder / "uninst.txt", "");
        t.add_item("a", folder.string(), "");
        EXPECT_EQ(t.find("a"), (UninstallerInfo { "none", "", "" }));
    }
    Uninstaller t;
    // An id the library does not know is an error, unlike a known item without an uninstaller,
    // whose answer is "none".
    auto missing = find_uninstaller(t.app, "nope");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "item not found: nope");
}

TEST(StoreUninstall, DeletesTheRecordedInstallFolderAndNothingAboveIt)
{
    struct Case {
        std::string what;
        std::string id, name, executable;
        std::string folder;       // below the home folder
        std::string earlier_plan; // what naming the folder after the id or name picked, if refused now
    };
    // In the first row the id equals the name of the folder above: a plan named after the id would
    // delete all of home/Games, where the game itself lies in "Games/Evil: Game". The other two
    // rows would aim at something inside the install folder.
    const Case cases[] = {
        { "id named like the folder above", "Games", "Evil: Game", "bin/game", "Games/Evil: Game", "Games" },
        { "program file named like the package", "tool", "Tool", "Tool", "Apps/Tool Kit", "Apps/Tool Kit/Tool" },
        { "folder renamed by the default-folder rule, program in bin/", "com.moon", "Moon/Base", "bin/moon",
            "Apps/MoonBase", "Apps/MoonBase/bin" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Uninstaller t;
        fs::path folder = t.env.home / c.folder;
        // Lies in the folder above the install, the one a plan that aims too high would take.
        TestEnv::write_file(folder.parent_path() / "kept by the user.txt", "mine");
        t.install(c.id, c.name, c.executable, folder);
        fs::path uninstall_shortcut = folder / ("Uninstall " + shortcuts::safe_shortcut_name(c.name) + ".desktop");
        ASSERT_TRUE(fs::exists(uninstall_shortcut));

        EXPECT_EQ(t.find(c.id), store(folder));
        fs::path earlier = t.env.home / c.earlier_plan;
        // The entry names the install folder, so any other target is refused, and the refusal has
        // to come before anything is deleted.
        auto refused = t.uninstall(c.id, earlier);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message(), "refusing to delete unsafe path: " + earlier.string());
        EXPECT_TRUE(fs::exists(folder / c.executable));

        ASSERT_TRUE(t.uninstall(c.id, folder).ok());
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(TestEnv::read_file(folder.parent_path() / "kept by the user.txt"), "mine");
        EXPECT_FALSE(win_uninstall::find_package_entry(t.registry, c.id));
    }
}

TEST(StoreUninstall, IdsWithOneKeyNameFindAndRemoveOnlyTheirOwn)
{
    for (bool plus_first : { true, false }) {
        // Both orders of installing and of removing are tried, because the id installed second
        // gets a key other than its usual one and must still be found once the first key is gone.
        for (bool remove_plus_first : { true, false }) {
            SCOPED_TRACE(std::string(plus_first ? "my+game installed first" : "my_game installed first")
                + (remove_plus_first ? ", my+game removed first" : ", my_game removed first"));
            Uninstaller t;
            const fs::path plus = t.env.root / "Games/Plus", under = t.env.root / "Games/Under";
            if (plus_first) {
                t.install("my+game", "Plus Game", "bin/game", plus);
                t.install("my_game", "Under Game", "bin/game", under);
            } else {
                t.install("my_game", "Under Game", "bin/game", under);
                t.install("my+game", "Plus Game", "bin/game", plus);
            }
            EXPECT_EQ(t.find("my+game"), store(plus));
            EXPECT_EQ(t.find("my_game"), store(under));
            // Neither id's plan deletes the other's folder.
            EXPECT_FALSE(t.uninstall("my+game", under).ok());

            const std::string first = remove_plus_first ? "my+game" : "my_game";
            const std::string second = remove_plus_first ? "my_game" : "my+game";
            const fs::path first_folder = remove_plus_first ? plus : under;
            const fs::path second_folder = remove_plus_first ? under : plus;
            ASSERT_TRUE(t.uninstall(first, first_folder).ok());
            EXPECT_FALSE(fs::exists(first_folder));
            EXPECT_TRUE(fs::exists(second_folder));
            // The first removal must neither take the second id's entry nor hide it.
            EXPECT_EQ(t.find(second), store(second_folder));
            ASSERT_TRUE(t.uninstall(second, second_folder).ok());
            EXPECT_FALSE(fs::exists(second_folder));
            auto left = t.registry.subkeys(Hive::CurrentUser, win_uninstall::uninstall_key);
            // With the last entry gone the uninstall key itself may be missing, so a failed
            // listing counts as empty.
            EXPECT_TRUE(!left.ok() || left->empty()) << "an entry stayed behind";
        }
    }
}

TEST(FindUninstaller, StoreItemWithoutARecordedFolderHasNoPlan)
{
    Uninstaller t;
    fs::path folder = t.env.root / "Games/Game";
    TestEnv::write_file(folder / "game", "x");
    t.add_item("g", (folder / "game").string(), "store", "Game");
    // The program exists and its folder could be guessed from the path, but nothing recorded it as
    // the install folder, so there is no plan to delete it. Once the entry is written, the same
    // item has one.
    EXPECT_EQ(t.find("g"), (UninstallerInfo { "none", "", "" }));
    t.record("g", folder);
    EXPECT_EQ(t.find("g"), store(folder));
    // Compares the serialized text, which pins the names the page reads as well as their values.
    EXPECT_EQ(serialize_uninstaller_info(t.find("g")).dump(),
        Json({ { "method", "store" }, { "target", folder.string() }, { "display", folder.string() } }).dump());
}

TEST(SplitUninstallCommand, Table)
{
    struct Case {
        std::string text;
        std::string program;
        std::vector<std::string> args;
    };
    // A quoted program ends at its closing quote; an unquoted one ends after ".exe" in any case,
    // so the blank in "Program Files" does not cut it. The rest is split at blanks with its quotes
    // kept, so "two three" gives two arguments. Without a closing quote the whole trimmed text is
    // the program, and blank text gives an empty one.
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
    // The blank in the folder's name means the launch works only if the quoted program stays in
    // one piece.
    fs::path folder = t.env.root / "P F" / "App";
    fs::path out = t.env.root / "ran.txt";
    std::ostringstream script;
    // Prints the working folder and then each argument in brackets, so a split or an empty
    // argument would show. It writes to a temporary name and renames it, so the waiting loop below
    // does not see a half-written file.
    script << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > '" << out.string() << ".tmp'; mv '"
           << out.string() << ".tmp' '" << out.string() << "'\n";
    TestEnv::write_executable(folder / "unins000.exe", script.str());
    t.add_item("a", folder.string(), "");
    std::ostringstream command;
    // Two blanks before the last argument; they must not produce an empty one between /SILENT and
    // x.
    command << '"' << (folder / "unins000.exe").string() << "\" /SILENT  x";
    // Success means the program was started, not that it has finished, which is why the test then
    // waits for its output.
    ASSERT_TRUE(uninstall_item(t.app, "a", "uninstaller", command.str()).ok());
    // Only a limit for a launch that never happens; a loaded machine may take its time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(TestEnv::read_file(out), folder.string() + "\n[/SILENT]\n[x]\n");
    auto lib = library::load(t.app);
    ASSERT_TRUE(lib.ok());
    // Starting another program's uninstaller leaves the library item in place; the item is not
    // removed on the strength of a launch.
    EXPECT_EQ(lib->items.size(), 1u);

    // Three failures with texts of their own: a blank command, a program that does not exist,
    // which carries the system's own message, and a method nobody knows.
    EXPECT_EQ(uninstall_item(t.app, "a", "uninstaller", "   ").error().message(), "empty uninstaller command");
    EXPECT_EQ(uninstall_item(t.app, "a", "uninstaller", (t.env.root / "missing.exe").string())
                  .error()
                  .message(),
        "failed to launch uninstaller: No such file or directory");
    EXPECT_EQ(uninstall_item(t.app, "a", "none", "").error().message(), "unknown uninstall method: none");
}

TEST(DeletionGuard, TextRules)
{
    // These rules look at the text alone, for Windows and POSIX paths alike and whatever the case,
    // slash or trailing separator. A path needs two parts below its root, so D:\Games and /a are
    // refused while D:\Games\Foo and /a/b pass. C:\Users is refused, a folder two levels inside it
    // is not.
    for (const char* refused : { "C:\\Users", "C:\\Users\\", "c:/windows", "D:\\Games", "D:\\", "/a", "/", "C:\\Program Files (x86)" })
        EXPECT_FALSE(passes_path_text_rules(refused)) << refused;
    for (const char* accepted : { "D:\\Games\\Foo", "C:\\Users\\Someone\\Game", "/a/b" })
        EXPECT_TRUE(passes_path_text_rules(accepted)) << accepted;
}

TEST(DeletionGuard, RefusesFoldersThatHoldHomeDataOrOtherItems)
{
    // Each target is what its installation recorded, so only the other rules refuse it.
    Uninstaller t;
    fs::path games = t.env.root / "Games";
    fs::create_directories(t.custom_dir());
    // This item's program lies below Games/Shared, so deleting Shared would take another item's
    // install with it.
    t.add_item("other", (games / "Shared/other/run").string(), "catalog");
    fs::create_directories(games / "Shared/mine");
    fs::create_directories(t.env.home / "stuff");
    TestEnv::write_file(games / "Plain/f", "x");
    fs::create_directory_symlink(games / "Plain", games / "Link");
    // In turn: a path that is not there, a file, a link, the home folder, two folders that hold or
    // are Vendelo's data, a folder with another item's install, and the root above them all.
    const fs::path refused[] = {
        games / "Missing",
        games / "Plain/f",
        games / "Link",
        t.env.home,
        t.env.home / ".local/share/Quorvane",
        t.env.home / ".local/share/Quorvane/Vendelo/custom",
        games / "Shared",
        t.env.root,
    };
    for (const auto& target : refused) {
        // The entry is rewritten for each row so that it names exactly this target; otherwise the
        // mismatch alone would refuse it.
        t.record("mine", target);
        auto status = t.uninstall("mine", target);
        ASSERT_FALSE(status.ok()) << target;
        EXPECT_EQ(status.error().message(), "refusing to delete unsafe path: " + target.string());
        EXPECT_TRUE(fs::exists(target) || target == games / "Missing");
    }
    // One of the targets was a link to Plain, and what it leads to is still there.
    EXPECT_TRUE(fs::exists(games / "Plain/f"));

    // A folder nobody recorded, and a relative path, are refused too.
    auto unrecorded = t.uninstall("nobody", games / "Shared/mine");
    EXPECT_EQ(unrecorded.error().message(), "refusing to delete unsafe path: " + (games / "Shared/mine").string());
    // Recorded and target are the same text here, so it is the relative path itself that is
    // refused.
    t.record("rel", "Games/Shared/mine");
    EXPECT_FALSE(t.uninstall("rel", "Games/Shared/mine").ok());

    // The neighbour of the other item's folder can go: sharing a parent with another install is no
    // obstacle, holding one is.
    t.record("mine", games / "Shared/mine");
    EXPECT_TRUE(t.uninstall("mine", games / "Shared/mine").ok());
    EXPECT_FALSE(fs::exists(games / "Shared/mine"));
    EXPECT_TRUE(fs::exists(games / "Shared"));
}

TEST(DeletionGuard, TheHomeFolderIsTheAppsKnownFolder)
{
    // The App's known folders say where home is, whatever $HOME says; Vendelo's data lies
    // elsewhere, so only the home rule can refuse.
    Uninstaller t([](platform::Services& services, const TestEnv& env) {
        // Moves both known folders away from where the fixture usually has them, with Vendelo's
        // data outside the profile.
        services.folders.home = env.root / "profile";
        services.folders.local_app_data = env.root / "local";
    });
    fs::create_directories(t.env.root / "local/Quorvane/Vendelo/custom");
    fs::path profile = t.env.root / "profile";
    fs::create_directories(profile / "Games/Foo");
    t.record("mine", profile);
    auto refused = t.uninstall("mine", profile);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "refusing to delete unsafe path: " + profile.string());
    // A folder below home is an ordinary install; just home itself and what lies above it are
    // ruled out.
    t.record("mine", profile / "Games/Foo");
    EXPECT_TRUE(t.uninstall("mine", profile / "Games/Foo").ok());
    EXPECT_TRUE(fs::exists(profile / "Games"));
}

TEST(DeletionGuard, NormalisesBeforeEveryRule)
{
    Uninstaller t;
    fs::path games = t.env.root / "Games";
    fs::create_directories(games / "Foo/sub");
    fs::create_directories(t.env.home / "Games/Bar");
    fs::create_directory_symlink(games, t.env.root / "to-games");
    // A link inside Games to the home folder's own Games. Followed by "..", it leads to the home
    // folder, while cutting the last two names off as text would give root/Games.
    fs::create_directory_symlink(t.env.home / "Games", games / "to-home-games");
    struct Case {
        std::string what;
        fs::path recorded, target;
        bool accepted;
    };
    // Recorded folder and target are both resolved before they are compared. Foo/sub/../../Foo
    // climbs to Games and comes back to Foo, so it is accepted; Foo/.. comes out as Games, which
    // is not what was recorded. In the last two rows both sides agree, and the home rule refuses
    // them.
    const Case cases[] = {
        { "'..' above the recorded folder", games / "Foo", games / "Foo/..", false },
        { "'..' that climbs out and back", games / "Foo", games / "Foo/sub/../../Foo", true },
        { "a trailing separator", games / "Foo", games.string() + "/Foo/", true },
        { "a symlinked parent", games / "Foo", t.env.root / "to-games/Foo", true },
        { "recorded through a symlinked parent", t.env.root / "to-games/Foo", games / "Foo", true },
        { "'..' after a link reaches the home folder", games / "to-home-games/..", games / "to-home-games/..", false },
        { "'.' naming the home folder", t.env.home / ".", t.env.home / ".", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the entry the previous row left, or writes a new one after an accepted
        // uninstall has removed it.
        t.record("foo", c.recorded);
        auto status = t.uninstall("foo", c.target);
        EXPECT_EQ(status.ok(), c.accepted) << (status.ok() ? "" : status.error().message());
        if (!status.ok()) {
            // The message quotes the target as it was given, not as it was resolved.
            EXPECT_EQ(status.error().message(), "refusing to delete unsafe path: " + c.target.string());
        }
        EXPECT_EQ(fs::exists(games / "Foo"), !c.accepted);
        EXPECT_TRUE(fs::exists(t.env.home / "Games/Bar"));
        // An accepted row has deleted Foo, and the next row needs it again, together with the sub
        // folder its path may climb through.
        fs::create_directories(games / "Foo/sub");
    }
}

TEST(DeletionGuard, FolderRulesJudgeTheResolvedPath)
{
    TestEnv env;
    fs::create_directories(env.root / "a/b");
    // A link to the root, so that a path inside the temporary folder can lead to a system folder.
    // Its text alone would pass the rules.
    fs::create_directory_symlink("/", env.root / "up");
    fs::create_directory_symlink(env.root / "a", env.root / "link");
    struct Case {
        fs::path given;
        // nullopt when nothing can be resolved: a path that does not exist, or a relative one.
        std::optional<fs::path> resolved;
        bool passes_text_rules;
    };
    // up/usr/../tmp goes through the link to /usr, up to /, and ends at /tmp, which is too close
    // to the root. The last name itself is not followed: root/link stays a link, so the guard can
    // still see that it is one.
    const Case cases[] = {
        { "/usr/../usr", fs::path("/usr"), false },
        { "/usr/lib/..", fs::path("/usr"), false },
        { "/usr/./", fs::path("/usr"), false },
        { env.root / "up/usr", fs::path("/usr"), false },
        { env.root / "up/usr/../tmp", fs::path("/tmp"), false },
        { env.root / "link/b", env.root / "a/b", true },
        { env.root / "a/b/../b", env.root / "a/b", true },
        { env.root / "link", env.root / "link", true }, // a link itself is judged as a link
        { env.root / "missing/x", std::nullopt, false },
        { "relative/path", std::nullopt, false },
    };
    for (const auto& c : cases) {
        auto resolved = resolve_deletion_target(c.given);
        EXPECT_EQ(resolved, c.resolved) << c.given;
        // A path that did not resolve counts as refused, and the text rules are not asked about
        // it.
        EXPECT_EQ(resolved && passes_path_text_rules(resolved->string()), c.passes_text_rules) << c.given;
    }
}

TEST(UninstallItem, StoreUninstallAfterARealInstall)
{
    Uninstaller t;
    fs::path folder = t.env.root / "Games" / "Test Game";
    fs::path pkg = t.env.root / "p.vdpkg";
    test_support::write_package(pkg, { { "manifest.velk", test_support::velk_manifest() }, { "files/bin/game", "x" } });
    installer::InstallOptions options { pkg.string(), folder.string(), true, true, std::nullopt, false };
    ASSERT_TRUE(installer::install_package(t.app, options).ok());
    fs::path start_menu = t.env.home / ".local/share/applications/Quorvane";
    // Confirms that the install really made the shortcut and the entry, so that their absence
    // later proves something.
    ASSERT_TRUE(fs::exists(start_menu / "Test Game.desktop"));
    ASSERT_TRUE(t.registry.open_key(Hive::CurrentUser, win_uninstall::package_key("com.test.game")).ok());

    EXPECT_EQ(t.find("com.test.game"), store(folder));
    // The install has already sent events of this name, so the test counts from here: the
    // uninstall must add exactly one.
    size_t changes_before = t.sink->texts("library-changed").size();
    ASSERT_TRUE(uninstall_item(t.app, "com.test.game", "store", folder.string()).ok());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(t.sink->texts("library-changed").size(), changes_before + 1);
    EXPECT_FALSE(t.registry.open_key(Hive::CurrentUser, win_uninstall::package_key("com.test.game")).ok());
    EXPECT_FALSE(fs::exists(t.env.home / "Desktop/Test Game.desktop"));
    // The menu folder held this one shortcut and goes with it once it is empty.
    EXPECT_FALSE(fs::exists(start_menu));
    auto lib = library::load(t.app);
    ASSERT_TRUE(lib.ok());
    for (const auto& item : lib->items)
        EXPECT_NE(item.id, "com.test.game");
}

TEST(UninstallItem, StoreItemNotInTheLibraryDeletesFolderAndEntryButNoShortcuts)
{
    auto links = std::make_shared<RecordingLinks>();
    Uninstaller t([&](platform::Services& services, const TestEnv&) { services.links = links; });
    fs::path folder = t.env.root / "Games" / "Gone";
    TestEnv::write_file(folder / "f", "x");
    ASSERT_TRUE(win_uninstall::register_package(t.registry, fs::path("/v"), "gone", "Gone", "1", folder, folder, 0).ok());
    ASSERT_TRUE(uninstall_item(t.app, "gone", "store", folder.string()).ok());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(t.registry.open_key(Hive::CurrentUser, win_uninstall::package_key("gone")).ok());
    // The shortcuts go by the item's name, which is known from the library. Without an item there
    // is no name to go by, so none are asked for.
    EXPECT_TRUE(links->removed.empty());

    t.add_item("named", (t.env.root / "Games/Named/run").string(), "store", "Na:me");
    fs::create_directories(t.env.root / "Games/Named");
    t.record("named", t.env.root / "Games/Named");
    ASSERT_TRUE(uninstall_item(t.app, "named", "store", (t.env.root / "Games/Named").string()).ok());
    // The name is passed on in the form used for file names, with the colon turned into a blank.
    EXPECT_EQ(links->removed, std::vector<std::string> { "Na me" });
}

// A package installed into a folder the user already had (the installer's default is
// the picked folder plus the package name): the uninstall takes only what the package
// wrote, then the folders that leaves empty, and keeps the rest.
TEST(UninstallItem, AFolderTheInstallDidNotCreateKeepsWhatThePackageDidNotWrite)
{
    struct Case {
        std::string what;
        bool folder_there_before;
        // Changes the state between the install and the uninstall; an empty function means there
        // is nothing to change.
        std::function<void(Uninstaller&, const fs::path&)> after_install;
        // Whether the whole folder goes. Otherwise just the package's files do.
        bool folder_deleted;
    };
    const Case cases[] = {
        { "the folder was the user's", true, {}, false },
        { "the install made the folder", false, {}, true },
        // A reinstall finds the folder there, but the first install made it.
        { "reinstalled into the folder it made", false,
            [](Uninstaller& t, const fs::path& folder) { t.install_package(folder); }, true },
        // An entry from before the record existed: the whole folder, as before.
        { "an older entry without the record", true,
            [](Uninstaller& t, const fs::path&) {
                // Without this value the entry does not say who made the folder, and the uninstall
                // then takes all of it, the user's earlier files included.
                ASSERT_TRUE(t.registry.delete_value(Hive::CurrentUser,
                                          *win_uninstall::find_package_entry(t.registry, "com.test.game"), "VendeloCreatedFolder")
                                .ok());
            },
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Uninstaller t;
        fs::path folder = t.env.home / "Games/Minecraft";
        // Written before the install, so the installer finds the folder there and records that it
        // did not create it.
        if (c.folder_there_before) {
            TestEnv::write_file(folder / "saves/world1.dat", "my world");
            TestEnv::write_file(folder / "options.txt", "mine");
        }
        t.install_package(folder);
        if (c.after_install)
            c.after_install(t, folder);
        ASSERT_TRUE(fs::exists(folder / "Uninstall Test Game.desktop"));
        // Appears after the install, so it is in no record. It lies in the same folder as the
        // package's saves/default.dat, which must go without it.
        TestEnv::write_file(folder / "saves/world2.dat", "made while playing");

        ASSERT_EQ(t.find("com.test.game"), store(folder));
        ::testing::internal::CaptureStderr();
        auto status = t.uninstall("com.test.game", folder);
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(status.ok()) << status.error().message();
        EXPECT_FALSE(t.registry.open_key(Hive::CurrentUser, win_uninstall::package_key("com.test.game")).ok());
        EXPECT_FALSE(fs::exists(t.env.home / "Desktop/Test Game.desktop"));
        if (c.folder_deleted) {
            EXPECT_FALSE(fs::exists(folder));
            // The remaining checks are about what a kept folder still holds.
            continue;
        }
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            left.push_back(fs::relative(e.path(), folder).string());
        std::sort(left.begin(), left.end());
        // Gone are bin, data with its levels, the empty folder, saves/default.dat and the
        // uninstall shortcut. The saves folder was the package's too, but the two worlds keep it
        // from being empty, so it stays.
        EXPECT_EQ(left, (std::vector<std::string> { "options.txt", "saves", "saves/world1.dat", "saves/world2.dat" }));
        EXPECT_EQ(TestEnv::read_file(folder / "saves/world1.dat"), "my world");
        // The log names what stays at the top level: saves appears once, not each world inside it.
        EXPECT_EQ(err, "uninstall kept " + folder.string() + ": its install did not create it; what the package did not write stays: options.txt saves\n");
        // Clearing empty folders stops at the install folder and does not climb into its parents.
        EXPECT_TRUE(fs::exists(t.env.home / "Games"));
    }
}

namespace {

// Two Store packages with one program path in one folder, as older builds left them: a
// game and its add-on, both in data.velk, each with its uninstall entry. With records, the
// game's install made the folder and the add-on's found it there and listed what it
// wrote; entries from before the records say neither.
struct SharedFolder {
    static constexpr const char* game = "com.pair.game";
    static constexpr const char* addon = "com.pair.addon";

    // Builds the whole state by hand. `addon_name` can be set to the game's name, in which case
    // both uninstall shortcuts are one file.
    SharedFolder(Uninstaller& t, bool records, const std::string& addon_name = "Pair Addon")
        : t(t), folder(t.env.home / "Games/Pair")
    {
        for (const char* file : { "bin/game", "data/base.pak", "data/addon.pak", "saves/slot1" })
            TestEnv::write_file(folder / file, file);
        TestEnv::write_file(folder / "Uninstall Pair Game.desktop", "[Desktop Entry]\n");
        TestEnv::write_file(folder / ("Uninstall " + addon_name + ".desktop"), "[Desktop Entry]\n");
        auto item = [&](const char* id, const char* name, std::int64_t added_at) {
            library::Item item;
            item.id = id;
            item.name = name;
            item.gradient = { "#1", "#2" };
            item.install_path = (folder / "bin/game").string();
            item.source = "store";
            item.version = "1";
            // The load keeps one item for each program path, the older one, so 100 against 200
            // makes the game the listed item and the add-on the hidden one.
            item.added_at = added_at;
            return item;
        };
        auto text = library::library_text(library::default_settings(), { item(game, "Pair Game", 100), item(addon, addon_name.c_str(), 200) });
        EXPECT_TRUE(text.ok());
        // Written straight to data.velk, so that the file holds both items whatever a library save
        // makes of two with one path.
        TestEnv::write_file(t.custom_dir() / "data.velk", text.value());
        auto data = win_uninstall::data_folder(t.app.folders());
        for (const char* id : { game, addon }) {
            // The two entries name the same folder and the same program; only the id, and usually
            // the name, tells them apart.
            EXPECT_TRUE(win_uninstall::register_package(t.registry, t.launcher, id, id == game ? "Pair Game" : addon_name,
                "1", folder, folder / "bin/game", 0)
                            .ok());
        }
        if (records) {
            // The first value says whether the install made the folder. The game's did, so its
            // list can stay empty: the folder as a whole is its own.
            EXPECT_TRUE(write_install_record(t.registry, data, game, folder, { true, {} }).ok());
            // The add-on found the folder there, so its record lists what it wrote. bin/game is on
            // the list, which makes it a file both packages depend on.
            EXPECT_TRUE(write_install_record(t.registry, data, addon, folder,
                { false, { "bin/", "bin/game", "data/", "data/addon.pak" } })
                            .ok());
        }
    }

    // The files still in the folder, sorted and without the folders themselves. Errors go to `ec`,
    // so a folder that is gone gives an empty list instead of an exception.
    std::vector<std::string> left() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_directory())
                names.push_back(fs::relative(it->path(), folder).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Looks in the file's text, because a load would not show the add-on while the game is there.
    // The indent before the id and the line end after it keep an id from matching as part of a
    // longer one.
    bool stored(const std::string& id) const
    {
        return TestEnv::read_file(t.custom_dir() / "data.velk").find("  " + id + "\n") != std::string::npos;
    }

    // A reference to the test's own fixture, which has to outlive this object.
    Uninstaller& t;
    fs::path folder;
};

} // namespace

// Neither uninstall deletes what the other install wrote or runs, and neither loses the
// other's library item or entry, in either order. The library lists the older only (one
// program path), so the newer is found among the stored items.
TEST(StoreUninstall, TwoPackagesInOneFolderEachRemoveOnlyTheirOwn)
{
    using Files = std::vector<std::string>;
    struct Case {
        std::string what;
        bool records;
        bool game_first;
        Files after_first;
    };
    // With records, removing the game spares what the add-on listed, so data/base.pak and
    // saves/slot1 go while bin/game stays. Removing the add-on first takes just its uninstall
    // shortcut, since the game's folder counts as the game's throughout, addon.pak included.
    // Entries without records cannot say who wrote what, so the first removal keeps everything but
    // its own shortcut.
    const Case cases[] = {
        { "recorded, the game first: the add-on's files stay", true, true,
            { "Uninstall Pair Addon.desktop", "bin/game", "data/addon.pak" } },
        { "recorded, the add-on first: the game's folder holds it all", true, false,
            { "Uninstall Pair Game.desktop", "bin/game", "data/addon.pak", "data/base.pak", "saves/slot1" } },
        { "older entries, the game first: the add-on may own it all", false, true,
            { "Uninstall Pair Addon.desktop", "bin/game", "data/addon.pak", "data/base.pak", "saves/slot1" } },
        { "older entries, the add-on first", false, false,
            { "Uninstall Pair Game.desktop", "bin/game", "data/addon.pak", "data/base.pak", "saves/slot1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Uninstaller t;
        SharedFolder pair(t, c.records);
        auto listed = library::load(t.app);
        ASSERT_TRUE(listed.ok());
        // Makes sure the library really hides the add-on; without that, the checks on the unlisted
        // item would prove nothing.
        ASSERT_EQ(listed->items.size(), 1u);
        EXPECT_EQ(listed->items[0].id, SharedFolder::game);
        // The plan comes from the add-on's own entry, although the library does not list it.
        EXPECT_EQ(t.find(SharedFolder::addon), store(pair.folder));

        const std::string first = c.game_first ? SharedFolder::game : SharedFolder::addon;
        const std::string second = c.game_first ? SharedFolder::addon : SharedFolder::game;
        ::testing::internal::CaptureStderr();
        auto status = t.uninstall(first, pair.folder);
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(status.ok()) << status.error().message();
        EXPECT_EQ(pair.left(), c.after_first);
        // The log names the item on whose account files were kept.
        EXPECT_NE(err.find("uninstall kept what other library items' installs hold in " + pair.folder.string() + ": " + second), std::string::npos) << err;
        EXPECT_FALSE(pair.stored(first));
        EXPECT_TRUE(pair.stored(second)) << "a save dropped the other item";
        EXPECT_FALSE(win_uninstall::find_package_entry(t.registry, first));
        EXPECT_TRUE(win_uninstall::find_package_entry(t.registry, second));
        // The remaining item can still be uninstalled in the usual way, which the second half then
        // does.
        EXPECT_EQ(t.find(second), store(pair.folder));

        ::testing::internal::CaptureStderr();
        status = t.uninstall(second, pair.folder);
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(status.ok()) << status.error().message();
        // With nobody left to share with, the second uninstall clears the rest, in each of the
        // four rows.
        EXPECT_EQ(pair.left(), Files {});
        EXPECT_FALSE(pair.stored(second));
        auto entries = t.registry.subkeys(Hive::CurrentUser, win_uninstall::uninstall_key);
        EXPECT_TRUE(!entries.ok() || entries->empty()) << "an entry stayed behind";
    }
}

// A user who keeps a folder or a file the package wrote elsewhere, through a link: the
// uninstall of a folder the install did not create removes the links, never what they
// lead to.
TEST(UninstallItem, APartialUninstallNeverDeletesThroughALink)
{
    Uninstaller t;
    fs::path folder = t.env.home / "Games/Minecraft";
    fs::path elsewhere = t.env.home / "Sync";
    // Makes the folder the user's before the install, so the uninstall goes by the list of written
    // files, the path on which links matter.
    TestEnv::write_file(folder / "options.txt", "mine");
    t.install_package(folder);
    // Has the same relative name as a file in the package's record. Deleting
    // folder/saves/default.dat by its path would go through the link and hit this one.
    TestEnv::write_file(elsewhere / "saves/default.dat", "the package's name, the user's world");
    TestEnv::write_file(elsewhere / "saves/world.dat", "made while playing");
    TestEnv::write_file(elsewhere / "levels/one.lvl", "a level of the user's");
    TestEnv::write_file(elsewhere / "game", "the user's program");
    fs::remove_all(folder / "saves");
    // Three kinds of link follow: a folder that holds a recorded file, a recorded folder further
    // down, and a recorded file itself.
    fs::create_directory_symlink(elsewhere / "saves", folder / "saves"); // a folder the package's file is in
    fs::remove_all(folder / "data/levels");
    fs::create_directory_symlink(elsewhere / "levels", folder / "data/levels");
    fs::remove(folder / "bin/game");
    fs::create_symlink(elsewhere / "game", folder / "bin/game"); // the package's own file

    ::testing::internal::CaptureStderr();
    auto status = t.uninstall("com.test.game", folder);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.ok()) << status.error().message();
    for (const char* link : { "saves", "data/levels", "bin/game" })
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / link))) << link << " stayed";
    EXPECT_EQ(TestEnv::read_file(elsewhere / "saves/default.dat"), "the package's name, the user's world");
    EXPECT_EQ(TestEnv::read_file(elsewhere / "saves/world.dat"), "made while playing");
    EXPECT_EQ(TestEnv::read_file(elsewhere / "levels/one.lvl"), "a level of the user's");
    EXPECT_EQ(TestEnv::read_file(elsewhere / "game"), "the user's program");
    // The user's own file keeps the install folder itself in place.
    EXPECT_EQ(TestEnv::read_file(folder / "options.txt"), "mine");
}

// What a partial uninstall deletes comes only from a record written for this id and this
// folder: one naming another folder or id (a copied or stale file) deletes nothing.
TEST(UninstallItem, AnInstallRecordOfAnotherFolderOrIdDrivesNoUninstall)
{
    struct Case {
        std::string what;
        // Edits the record on its way back to disk: the first row leaves it as it is, the others
        // change a single field.
        std::function<void(Json&, const fs::path&)> change;
        bool followed;
    };
    const Case cases[] = {
        { "this id and folder", [](Json&, const fs::path&) {}, true },
        { "another folder", [](Json& record, const fs::path& folder) { record["folder"] = (folder.parent_path() / "Other").string(); }, false },
        { "another id", [](Json& record, const fs::path&) { record["id"] = "com.other.game"; }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Uninstaller t;
        fs::path folder = t.env.home / "Games/Kept";
        TestEnv::write_file(folder / "notes.txt", "the user's");
        t.install_package(folder);
        auto file = install_record_file(t.registry, win_uninstall::data_folder(t.app.folders()), "com.test.game");
        ASSERT_TRUE(file);
        Json record = Json::parse(TestEnv::read_file(*file));
        // Confirms that the record really has this field with the install folder in it, so the row
        // that changes it changes something the uninstall reads.
        ASSERT_EQ(record["folder"], folder.string());
        // A probe: the file goes in the row where the record is followed, which shows that the
        // list drives the deletion, and stays where the record is not for this install.
        record["entries"].push_back("notes.txt"); // the record names the user's file too
        c.change(record, folder);
        TestEnv::write_file(*file, record.dump());

        ::testing::internal::CaptureStderr();
        auto status = t.uninstall("com.test.game", folder);
        ::testing::internal::GetCapturedStderr();
        // A record that does not fit is no failure. The uninstall succeeds and just leaves the
        // files it cannot vouch for.
        ASSERT_TRUE(status.ok()) << status.error().message();
        EXPECT_EQ(fs::exists(folder / "notes.txt"), !c.followed);
        // Even the package's own program stays then, since no usable list says that the package
        // wrote it.
        EXPECT_EQ(fs::exists(folder / "bin/game"), !c.followed);
        // The uninstall shortcut is found by the item's name and not through the record, so it
        // goes in each row.
        EXPECT_FALSE(fs::exists(folder / "Uninstall Test Game.desktop"));
        EXPECT_FALSE(win_uninstall::find_package_entry(t.registry, "com.test.game"));
    }
}

// Another item's install inside the folder that does not share it (a Store package in a
// folder of its own there, a program added by hand) keeps the whole folder, also when the
// load does not list that item.
TEST(StoreUninstall, AnotherInstallInsideTheFolderRefusesItsDeletion)
{
    struct Case {
        std::string what;
        std::string other, other_path, other_source;
        // nullopt for a program added by hand, which has no uninstall entry; its place is known
        // from the library item alone.
        std::optional<std::string> other_folder; // its uninstall entry's folder
    };
    const Case cases[] = {
        { "a Store package in a folder of its own inside", "inner", "addons/inner/run", "store", "addons/inner" },
        { "a program added by hand at the same path, not listed", "tool", "bin/game", "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Uninstaller t;
        fs::path folder = t.env.home / "Games/Outer";
        TestEnv::write_file(folder / "bin/game", "x");
        // In the second row this is the same file as the one above, so the two items share one
        // program.
        TestEnv::write_file(folder / c.other_path, "y");
        auto item = [&](const std::string& id, const std::string& path, const std::string& source, std::int64_t added_at) {
            library::Item item;
            item.id = id;
            item.name = id;
            item.gradient = { "#1", "#2" };
            item.install_path = (folder / path).string();
            item.source = source;
            // The later item loses the shared path when the library loads, so "tool" is stored but
            // not listed. The refusal must still name it.
            item.added_at = added_at;
            return item;
        };
        auto text = library::library_text(library::default_settings(),
            { item("outer", "bin/game", "store", 100), item(c.other, c.other_path, c.other_source, 200) });
        ASSERT_TRUE(text.ok());
        TestEnv::write_file(t.custom_dir() / "data.velk", text.value());
        t.record("outer", folder);
        // The record says the install made the folder, which would allow deleting all of it. That
        // leaves the other install as the reason for the refusal.
        ASSERT_TRUE(write_install_record(t.registry, win_uninstall::data_folder(t.app.folders()), "outer", folder, { true, {} }).ok());
        if (c.other_folder)
            t.record(c.other, folder / *c.other_folder);

        auto status = t.uninstall("outer", folder);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message(), "refusing to delete unsafe path: " + folder.string());
        // The short message is the same as for other refusals; the full text adds whose install
        // stands in the way.
        EXPECT_EQ(status.error().full_text(), "refusing to delete unsafe path: " + folder.string() + ": it holds the install of " + c.other);
        EXPECT_TRUE(fs::exists(folder / "bin/game"));
        EXPECT_TRUE(fs::exists(folder / c.other_path));
        // A refusal changes nothing: the entry stays, so the uninstall can be tried again once the
        // other item is gone.
        EXPECT_TRUE(win_uninstall::find_package_entry(t.registry, "outer"));
    }
}

// The desktop and menu shortcuts and the uninstall shortcut go by the item's name: while
// another Store item of that name is installed, they stay for it.
TEST(StoreUninstall, ShortcutsOfOneNameStayWhileAnotherItemHasIt)
{
    auto links = std::make_shared<RecordingLinks>();
    Uninstaller t([&](platform::Services& services, const TestEnv&) { services.links = links; });
    // Both items get one name, so the menu shortcut and the uninstall shortcut in the folder are
    // shared between them.
    SharedFolder pair(t, true, "Pair Game");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(t.uninstall(SharedFolder::game, pair.folder).ok());
    // The add-on is still installed under this name, so removing the shortcuts now would take them
    // from it.
    EXPECT_TRUE(links->removed.empty());
    EXPECT_TRUE(fs::exists(pair.folder / "Uninstall Pair Game.desktop"));
    ASSERT_TRUE(t.uninstall(SharedFolder::addon, pair.folder).ok());
    ::testing::internal::GetCapturedStderr();
    // One removal in all, made by the second uninstall, when no item of that name is left.
    EXPECT_EQ(links->removed, std::vector<std::string> { "Pair Game" });
    EXPECT_FALSE(fs::exists(pair.folder / "Uninstall Pair Game.desktop"));
}
