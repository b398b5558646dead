/*
 * Tests the uninstall entries kept under the current user's registry hive and the removal of the
 * program itself. A test opens a RegistryStore on the directory of its own TestEnv, registers
 * entries, and then reads them back through the store. Package ids are reduced to key names with
 * loss, so several ids can want one key. The tests therefore go from id to entry with
 * find_package_entry and check that register, unregister and lookup agree on who owns it. The last
 * two run uninstall_self, first with hand-filled inputs and a recording callback, then through an
 * App with a real deletion helper.
 */
#include "uninstall/win_uninstall.h"
#include "core/app.h"
#include "platform/self_delete.h"
#include "../installer/test_env.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace vendelo;
using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;
using vendelo::test_support::TestEnv;
namespace fs = std::filesystem;

namespace {

// EXPECT reports a failed read without ending the test, so the helper still has to return
// something. The empty list then fails the caller's own comparison too, and value() is not called
// on a failed result.
std::vector<std::pair<std::string, RegistryValue>> values_of(const RegistryStore& store, const std::string& key)
{
    auto values = store.values(Hive::CurrentUser, key);
    EXPECT_TRUE(values.ok());
    return values.ok() ? values.value() : std::vector<std::pair<std::string, RegistryValue>> {};
}

} // namespace

// Letters, digits, dot, hyphen and underscore survive; other characters become one underscore
// each, counted by character and not by byte. The two-byte last letter of the first id gives one
// underscore, and the four-byte emoji gives one as well.
TEST(SanitizeKeyName, OneUnderscorePerCharacter)
{
    EXPECT_EQ(win_uninstall::sanitize_key_name("my game!\xC3\xA9"), "my_game__");
    EXPECT_EQ(win_uninstall::sanitize_key_name("com.x-Y_9"), "com.x-Y_9");
    // The backslash has to go because it separates registry keys: left in, an id could create a
    // key nested below the intended one.
    EXPECT_EQ(win_uninstall::sanitize_key_name("\xF0\x9F\x98\x80/\\"), "___");
    EXPECT_EQ(win_uninstall::sanitize_key_name(""), "");
    // An empty id still yields a key name, the bare prefix with its final dot. That dot is what
    // keeps it apart from the program's own entry, which has none.
    EXPECT_EQ(win_uninstall::package_key(""), std::string(win_uninstall::uninstall_key) + "\\Vendelo.");
}

// The size is stored as a 32-bit registry value, so it is counted in KiB and held at 4294967295
// when it would not fit.
TEST(EstimatedSize, KibRoundedDownAndCapped)
{
    EXPECT_EQ(win_uninstall::estimated_size_kib(1023), 0u);
    EXPECT_EQ(win_uninstall::estimated_size_kib(1024), 1u);
    // 5,000,000,000,000 / 1024 is 4,882,812,500, which is above the 32-bit limit. A plain cast
    // would wrap it to a much smaller number.
    EXPECT_EQ(win_uninstall::estimated_size_kib(5'000'000'000'000ull), 4294967295u);
    // The largest byte count that reaches the limit without the cap: the extra 1023 bytes are lost
    // in the rounding, leaving exactly 4294967295.
    EXPECT_EQ(win_uninstall::estimated_size_kib(4294967295ull * 1024 + 1023), 4294967295u);
}

// The id has a space, a punctuation mark and a two-byte letter, so the key name and the link show
// their different treatment: the key name loses them, the link keeps them.
TEST(RegisterPackage, TenValuesInOrderWithTheEncodedLink)
{
    TestEnv env;
    RegistryStore store(env.registry_dir);
    ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/opt/vendelo/vendelo"), "my game!\xC3\xA9", "My Game",
        "1.2", "/games/My Game", "/games/My Game/run", 2048)
                    .ok());
    auto values = values_of(store, std::string(win_uninstall::uninstall_key) + "\\Vendelo.my_game__");
    // The link encodes the id byte by byte: the space becomes %20, the exclamation mark %21 and
    // the two-byte letter %C3%A9. Unlike the key name it can be decoded back to the exact id, and
    // no other of the ten values holds that id.
    const std::string link = "\"/opt/vendelo/vendelo\" vendelo://uninstall/my%20game%21%C3%A9";
    std::vector<std::pair<std::string, RegistryValue>> expected = {
        { "DisplayName", RegistryValue::string("My Game") },
        { "DisplayVersion", RegistryValue::string("1.2") },
        { "Publisher", RegistryValue::string("Quorvane") },
        { "InstallLocation", RegistryValue::string("/games/My Game") },
        { "DisplayIcon", RegistryValue::string("/games/My Game/run") },
        { "UninstallString", RegistryValue::string(link) },
        { "QuietUninstallString", RegistryValue::string(link) },
        { "EstimatedSize", RegistryValue::dword(2) },
        { "NoModify", RegistryValue::dword(1) },
        { "NoRepair", RegistryValue::dword(1) },
    };
    // Comparing whole vectors checks names, types, number and order together, so an added or moved
    // value fails here. The 2048 bytes passed in appear as an EstimatedSize of 2.
    EXPECT_EQ(values, expected);
}

TEST(RegisterPackage, UnknownLauncherLeavesItsPlaceEmpty)
{
    TestEnv env;
    RegistryStore store(env.registry_dir);
    // With no launcher path the registration still succeeds, and the command keeps its pair of
    // quotes with nothing between them. The link stays the second part of the command, so its
    // position does not change.
    ASSERT_TRUE(win_uninstall::register_package(store, std::nullopt, "a", "A", "", "/g", "/g", 0).ok());
    EXPECT_EQ(store.read_string(Hive::CurrentUser, win_uninstall::package_key("a"), "UninstallString"),
        "\"\" vendelo://uninstall/a");
}

// Runs three pairs in both installation orders and both removal orders, twelve cases in all. Each
// case builds a fresh environment, so no entry carries over to the next.
TEST(RegisterPackage, IdsWithOneKeyNameEachKeepTheirOwnEntry)
{
    // Sanitising, and the registry's case-blind key names, give each pair one key name.
    const std::pair<std::string, std::string> pairs[] = { { "my+game", "my_game" }, { "a b", "a_b" }, { "Abc", "abc" } };
    for (const auto& [x, y] : pairs) {
        for (bool x_first : { true, false }) {
            for (bool remove_first_installed : { true, false }) {
                SCOPED_TRACE(x + " / " + y + (x_first ? ", x first" : ", y first")
                    + (remove_first_installed ? ", first removed" : ", second removed"));
                TestEnv env;
                RegistryStore store(env.registry_dir);
                const std::string& first = x_first ? x : y;
                const std::string& second = x_first ? y : x;
                // Proves the premise before testing it: a key created under the first id's name
                // must open under the second's. It is deleted again so that the first registration
                // finds the place free and does not meet an ownerless key.
                ASSERT_TRUE(store.create_key(Hive::CurrentUser, win_uninstall::package_key(first)).ok());
                ASSERT_TRUE(store.open_key(Hive::CurrentUser, win_uninstall::package_key(second)).ok());
                ASSERT_TRUE(store.delete_tree(Hive::CurrentUser, win_uninstall::package_key(first)).ok());
                ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/v"), first, "First", "1", "/f", "/f/run", 0).ok());
                ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/v"), second, "Second", "2", "/s", "/s/run", 0).ok());

                auto first_key = win_uninstall::find_package_entry(store, first);
                auto second_key = win_uninstall::find_package_entry(store, second);
                ASSERT_TRUE(first_key && second_key);
                EXPECT_EQ(*first_key, win_uninstall::package_key(first));
                // The second to arrive finds the plain name owned by another id and takes the same
                // name with " (2)" added. Its own spelling is used for the base, which matters for
                // the pair that differs in case.
                EXPECT_EQ(*second_key, win_uninstall::package_key(second) + " (2)");
                EXPECT_EQ(store.read_string(Hive::CurrentUser, *first_key, "DisplayName"), "First");
                EXPECT_EQ(store.read_string(Hive::CurrentUser, *second_key, "DisplayName"), "Second");
                // The folder is looked up by id, so each of the two must get its own and not that
                // of whichever entry holds the plain name.
                EXPECT_EQ(win_uninstall::recorded_install_folder(store, first), fs::path("/f"));
                EXPECT_EQ(win_uninstall::recorded_install_folder(store, second), fs::path("/s"));

                const std::string& removed = remove_first_installed ? first : second;
                const std::string& kept = remove_first_installed ? second : first;
                // Remembers the surviving key's name before anything is removed, so the later
                // checks can tell whether that entry was moved or renamed.
                const std::string kept_key = remove_first_installed ? *second_key : *first_key;
                ASSERT_TRUE(win_uninstall::unregister(store, removed).ok());
                EXPECT_FALSE(win_uninstall::find_package_entry(store, removed));
                // The survivor stays where it was. If the first is removed, the second keeps its "
                // (2)" key although the plain name is now free, so a lookup cannot stop at a
                // missing plain key.
                EXPECT_EQ(win_uninstall::find_package_entry(store, kept), kept_key);
                // All ten values of the survivor are still there, so the removal did not touch
                // part of it.
                EXPECT_EQ(values_of(store, kept_key).size(), 10u);
                // Removing it again, or installing it again, leaves the other entry alone.
                ASSERT_TRUE(win_uninstall::unregister(store, removed).ok());
                ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/v"), removed, "Again", "3", "/a", "/a", 0).ok());
                EXPECT_EQ(store.read_string(Hive::CurrentUser, kept_key, "DisplayName"),
                    remove_first_installed ? "Second" : "First");
                EXPECT_EQ(win_uninstall::recorded_install_folder(store, removed), fs::path("/a"));
            }
        }
    }
}

// Registering an id again must find that id's entry, even under a suffixed key, and write into it.
// Here my_game holds the plain name first, so my+game lives beside it.
TEST(RegisterPackage, ReRegisteringRewritesTheOwnEntryAndKeepsOtherValues)
{
    TestEnv env;
    RegistryStore store(env.registry_dir);
    ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/v"), "my_game", "Other", "1", "/o", "/o", 0).ok());
    ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/v"), "my+game", "Mine", "1", "/m", "/m", 0).ok());
    auto key = *win_uninstall::find_package_entry(store, "my+game");
    // A value that registration does not write itself. It shows whether the second registration
    // updates the key in place or deletes and recreates it.
    ASSERT_TRUE(store.set_value(Hive::CurrentUser, key, "Foo", RegistryValue::string("kept")).ok());
    ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/w"), "my+game", "Mine 2", "2", "/m2", "/m2", 0).ok());
    EXPECT_EQ(win_uninstall::find_package_entry(store, "my+game"), key);
    EXPECT_EQ(store.read_string(Hive::CurrentUser, key, "DisplayName"), "Mine 2");
    EXPECT_EQ(store.read_string(Hive::CurrentUser, key, "Foo"), "kept");
    // The ten registered values plus Foo make eleven.
    EXPECT_EQ(values_of(store, key).size(), 11u);
    auto subkeys = store.subkeys(Hive::CurrentUser, win_uninstall::uninstall_key);
    ASSERT_TRUE(subkeys.ok());
    // Two ids, two keys: the third registration added no " (3)" entry.
    EXPECT_EQ(subkeys->size(), 2u);
    // Removing an id that has no entry counts as success, so callers need not look it up first.
    EXPECT_TRUE(win_uninstall::unregister(store, "never-registered").ok());
}

// Reuse and deletion follow different rules. An ownerless key may be taken over by a registration,
// but unregister leaves it alone because nothing shows that it belongs to the id.
TEST(RegisterPackage, AnEntryWithoutAnOwnerIsReusedButNeverDeleted)
{
    // A key that carries no id (its values were cut short, or another program made it).
    TestEnv env;
    RegistryStore store(env.registry_dir);
    std::string key = win_uninstall::package_key("x");
    // DisplayName alone carries no id, so entry_owner has nothing to read one from, although the
    // key name is exactly the one for "x".
    ASSERT_TRUE(store.set_value(Hive::CurrentUser, key, "DisplayName", RegistryValue::string("half")).ok());
    EXPECT_FALSE(win_uninstall::entry_owner(store, key));
    EXPECT_FALSE(win_uninstall::find_package_entry(store, "x"));
    // Reports success because "x" has no entry of its own; the next check proves that the key
    // itself was left in place.
    ASSERT_TRUE(win_uninstall::unregister(store, "x").ok());
    EXPECT_TRUE(store.open_key(Hive::CurrentUser, key).ok());
    ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/v"), "x", "X", "1", "/x", "/x", 0).ok());
    // The registration took the plain key over instead of stepping aside to a suffixed one, and
    // the key now names its owner.
    EXPECT_EQ(win_uninstall::find_package_entry(store, "x"), key);
    EXPECT_EQ(win_uninstall::entry_owner(store, key), "x");
}

// The program's own entry uses a fixed key and a command-line switch where packages use a link.
// Its install folder is derived from the executable's path.
TEST(RegisterSelf, OwnEntry)
{
    TestEnv env;
    RegistryStore store(env.registry_dir);
    ASSERT_TRUE(win_uninstall::register_self(store, "0.1.11", "/opt/v/vendelo", 10 * 1024).ok());
    std::string key = std::string(win_uninstall::uninstall_key) + "\\Vendelo";
    EXPECT_EQ(store.read_string(Hive::CurrentUser, key, "DisplayName"), "Vendelo");
    EXPECT_EQ(store.read_string(Hive::CurrentUser, key, "InstallLocation"), "/opt/v");
    EXPECT_EQ(store.read_string(Hive::CurrentUser, key, "UninstallString"), "\"/opt/v/vendelo\" --uninstall-self");
    EXPECT_EQ(store.read_string(Hive::CurrentUser, key, "QuietUninstallString"),
        "\"/opt/v/vendelo\" --uninstall-self");
    auto size = store.get_value(Hive::CurrentUser, key, "EstimatedSize");
    // Two layers are checked: the read can succeed and still find no such value. Only then may the
    // double dereference below unwrap the result and the optional.
    ASSERT_TRUE(size.ok() && size->has_value());
    EXPECT_EQ(**size, RegistryValue::dword(10));

    // A bare file name has no parent folder, so InstallLocation becomes empty. It also replaces
    // the "/opt/v" written before, which shows that a repeated call rewrites the value.
    ASSERT_TRUE(win_uninstall::register_self(store, "0.1.11", "vendelo", 0).ok());
    EXPECT_EQ(store.read_string(Hive::CurrentUser, key, "InstallLocation"), "");
}

// Surrounds the program's entry with the names most easily removed by mistake: two ids differing
// in case, and the empty id whose key differs from the program's own by a single dot.
TEST(UninstallSelf, RemovesEntryAndDataAndStartsTheDeletion)
{
    TestEnv env;
    RegistryStore store(env.registry_dir);
    ASSERT_TRUE(win_uninstall::register_self(store, "0.1.11", "/opt/v/vendelo", 0).ok());
    ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/v"), "pkg", "P", "1", "/p", "/p", 0).ok());
    ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/v"), "PKG", "P", "1", "/p", "/p", 0).ok());
    ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/v"), "", "Empty", "1", "/p", "/p", 0).ok());
    // Registering the empty id must not have overwritten the program's own entry.
    EXPECT_EQ(store.read_string(Hive::CurrentUser, std::string(win_uninstall::uninstall_key) + "\\Vendelo", "DisplayName"),
        "Vendelo");
    fs::path data = env.home / ".local/share/Quorvane/Vendelo";
    TestEnv::write_file(data / "custom/data.velk", "x");
    EXPECT_EQ(win_uninstall::data_folder(platform::known_folders()), data);

    std::vector<std::pair<uint64_t, fs::path>> started;
    win_uninstall::SelfUninstall self;
    self.registry = &store;
    self.data_folder = win_uninstall::data_folder(platform::known_folders());
    self.executable = env.root / "fake-vendelo";
    self.pid = 4242;
    // Records the request instead of starting a helper, so the made-up process id and the path of
    // a file that was never created do no harm.
    self.start_self_delete = [&](uint64_t pid, const fs::path& exe) {
        started.emplace_back(pid, exe);
        return Status {};
    };
    win_uninstall::uninstall_self(self);
    EXPECT_FALSE(store.open_key(Hive::CurrentUser, std::string(win_uninstall::uninstall_key) + "\\Vendelo").ok());
    // Removing the program leaves the entries of installed packages in place, including the one
    // for the empty id.
    for (const char* id : { "pkg", "PKG", "" })
        EXPECT_TRUE(win_uninstall::find_package_entry(store, id)) << id;
    EXPECT_FALSE(fs::exists(data));
    // Deletion stops at the program's data folder; its parent may hold other data and has to stay.
    EXPECT_TRUE(fs::exists(env.home / ".local/share/Quorvane"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, 4242u);
    EXPECT_EQ(started[0].second, env.root / "fake-vendelo");

    // Without an executable nothing is started; without a data folder nothing is deleted.
    started.clear();
    self.executable.reset();
    self.data_folder.reset();
    win_uninstall::uninstall_self(self);
    EXPECT_TRUE(started.empty());
}

// The App overload takes no explicit inputs: it must gather the executable, data folder, registry
// and process id from the App. The callback records its arguments and then starts the real shell
// helper.
TEST(UninstallSelf, AppFormUsesTheInjectedExecutableAndKnownFolders)
{
    TestEnv env;
    fs::path data = env.home / ".local/share/Quorvane/Vendelo";
    TestEnv::write_file(data / "custom/data.velk", "x");
    fs::path exe = env.root / "copy-of-vendelo";
    TestEnv::write_file(exe, "binary");
    // A second store on the same directory as the App's own. Changes made through the App are
    // visible here because both work on the same stored data.
    RegistryStore store(env.registry_dir);
    ASSERT_TRUE(win_uninstall::register_self(store, "0.1.11", exe, 0).ok());

    std::vector<std::pair<uint64_t, fs::path>> started;
    auto self_delete = [&](uint64_t pid, const fs::path& executable) {
        started.emplace_back(pid, executable);
        return platform::start_shell_self_delete(pid, executable);
    };
    App app(platform::Services { .folders = { env.home / ".local/share", env.home / ".config" },
        .registry = std::make_shared<RegistryStore>(env.registry_dir),
        .self_delete = self_delete });
    app.set_executable_path(exe);
    win_uninstall::uninstall_self(app);
    // Exactly one deletion was requested, for this process's own id. The helper needs that id to
    // know whose end to wait for.
    EXPECT_EQ(started, (std::vector<std::pair<uint64_t, fs::path>> { { static_cast<uint64_t>(getpid()), exe } }));
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(store.open_key(Hive::CurrentUser, std::string(win_uninstall::uninstall_key) + "\\Vendelo").ok());
    // The helper waits for this (still running) process, so the copy is still there.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(fs::exists(exe));
}
