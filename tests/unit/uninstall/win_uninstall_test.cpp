#include "uninstall/win_uninstall.h"
#include "app/app.h"
#include "../installer/test_env.h"

#include <chrono>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vendelo;
using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;
using vendelo::test_support::TestEnv;
namespace fs = std::filesystem;

namespace {

std::vector<std::pair<std::string, RegistryValue>> values_of(const RegistryStore& store, const std::string& key)
{
    auto values = store.values(Hive::CurrentUser, key);
    EXPECT_TRUE(values.ok());
    return values.ok() ? values.value() : std::vector<std::pair<std::string, RegistryValue>> {};
}

} // namespace

TEST(SanitizeKeyName, OneUnderscorePerCharacter)
{
    EXPECT_EQ(win_uninstall::sanitize_key_name("my game!\xC3\xA9"), "my_game__");
    EXPECT_EQ(win_uninstall::sanitize_key_name("com.x-Y_9"), "com.x-Y_9");
    EXPECT_EQ(win_uninstall::sanitize_key_name("\xF0\x9F\x98\x80/\\"), "___");
    EXPECT_EQ(win_uninstall::sanitize_key_name(""), "");
    EXPECT_EQ(win_uninstall::package_key(""), std::string(win_uninstall::uninstall_key) + "\\Vendelo.");
}

TEST(EstimatedSize, KibRoundedDownAndCapped)
{
    EXPECT_EQ(win_uninstall::estimated_size_kib(1023), 0u);
    EXPECT_EQ(win_uninstall::estimated_size_kib(1024), 1u);
    EXPECT_EQ(win_uninstall::estimated_size_kib(5'000'000'000'000ull), 4294967295u);
    EXPECT_EQ(win_uninstall::estimated_size_kib(4294967295ull * 1024 + 1023), 4294967295u);
}

TEST(RegisterPackage, TenValuesInOrderWithTheEncodedLink)
{
    TestEnv env;
    RegistryStore store(env.registry_dir);
    ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/opt/vendelo/vendelo"), "my game!\xC3\xA9", "My Game",
        "1.2", "/games/My Game", "/games/My Game/run", 2048)
                    .ok());
    auto values = values_of(store, std::string(win_uninstall::uninstall_key) + "\\Vendelo.my_game__");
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
    EXPECT_EQ(values, expected);
}

TEST(RegisterPackage, UnknownLauncherLeavesItsPlaceEmpty)
{
    TestEnv env;
    RegistryStore store(env.registry_dir);
    ASSERT_TRUE(win_uninstall::register_package(store, std::nullopt, "a", "A", "", "/g", "/g", 0).ok());
    EXPECT_EQ(store.read_string(Hive::CurrentUser, win_uninstall::package_key("a"), "UninstallString"),
        "\"\" vendelo://uninstall/a");
}

TEST(RegisterPackage, CollidingIdsShareOneKeyAndOtherValuesStay)
{
    TestEnv env;
    RegistryStore store(env.registry_dir);
    for (const auto& [first, second] : { std::pair { "a b", "a_b" }, std::pair { "Abc", "abc" } }) {
        ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/v"), first, "First", "1", "/f", "/f", 0).ok());
        ASSERT_TRUE(store.set_value(Hive::CurrentUser, win_uninstall::package_key(first), "Foo",
                             RegistryValue::string("kept"))
                        .ok());
        ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/v"), second, "Second", "2", "/s", "/s", 0).ok());
        auto key = win_uninstall::package_key(first);
        EXPECT_EQ(store.read_string(Hive::CurrentUser, key, "DisplayName"), "Second");
        EXPECT_EQ(store.read_string(Hive::CurrentUser, key, "Foo"), "kept");
        EXPECT_EQ(values_of(store, key).size(), 11u);
        ASSERT_TRUE(win_uninstall::unregister(store, first).ok());
        EXPECT_FALSE(store.open_key(Hive::CurrentUser, win_uninstall::package_key(second)).ok());
    }
    EXPECT_TRUE(win_uninstall::unregister(store, "never-registered").ok());
}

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
    ASSERT_TRUE(size.ok() && size->has_value());
    EXPECT_EQ(**size, RegistryValue::dword(10));

    ASSERT_TRUE(win_uninstall::register_self(store, "0.1.11", "vendelo", 0).ok());
    EXPECT_EQ(store.read_string(Hive::CurrentUser, key, "InstallLocation"), "");
}

TEST(UninstallSelf, RemovesEntryAndDataAndStartsTheDeletion)
{
    TestEnv env;
    RegistryStore store(env.registry_dir);
    ASSERT_TRUE(win_uninstall::register_self(store, "0.1.11", "/opt/v/vendelo", 0).ok());
    ASSERT_TRUE(win_uninstall::register_package(store, fs::path("/v"), "pkg", "P", "1", "/p", "/p", 0).ok());
    fs::path data = env.home / ".local/share/Quorvane/Vendelo";
    TestEnv::write_file(data / "custom/data.velk", "x");
    EXPECT_EQ(win_uninstall::default_data_folder(), data);

    std::vector<std::pair<uint64_t, fs::path>> started;
    win_uninstall::SelfUninstall self;
    self.registry = &store;
    self.data_folder = win_uninstall::default_data_folder();
    self.executable = env.root / "fake-vendelo";
    self.pid = 4242;
    self.start_self_delete = [&](uint64_t pid, const fs::path& exe) {
        started.emplace_back(pid, exe);
        return Status {};
    };
    win_uninstall::uninstall_self(self);
    EXPECT_FALSE(store.open_key(Hive::CurrentUser, std::string(win_uninstall::uninstall_key) + "\\Vendelo").ok());
    EXPECT_TRUE(store.open_key(Hive::CurrentUser, win_uninstall::package_key("pkg")).ok());
    EXPECT_FALSE(fs::exists(data));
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

TEST(StartSelfDelete, DeletesTheFileOnceTheProcessHasEnded)
{
    TestEnv env;
    fs::path exe = env.root / "it's a $(test) exe";
    TestEnv::write_file(exe, "binary");
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_TRUE(win_uninstall::start_self_delete(static_cast<uint64_t>(child), exe).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(fs::exists(exe)) << "deleted while the process still ran";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fs::exists(exe) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(exe));
}

TEST(UninstallSelf, AppFormUsesTheInjectedExecutableAndKnownFolders)
{
    TestEnv env;
    fs::path data = env.home / ".local/share/Quorvane/Vendelo";
    TestEnv::write_file(data / "custom/data.velk", "x");
    fs::path exe = env.root / "copy-of-vendelo";
    TestEnv::write_file(exe, "binary");
    RegistryStore store(env.registry_dir);
    ASSERT_TRUE(win_uninstall::register_self(store, "0.1.11", exe, 0).ok());

    App app(AppFolders { env.home / ".local/share", env.home / ".config" });
    app.set_executable_path(exe);
    win_uninstall::uninstall_self(app);
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(store.open_key(Hive::CurrentUser, std::string(win_uninstall::uninstall_key) + "\\Vendelo").ok());
    // The helper waits for this (still running) process, so the copy is still there.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(fs::exists(exe));
}
