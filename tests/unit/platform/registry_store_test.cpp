// The registry store: names compared without case, typed values, implicit
// ancestors, access denial, and writers (threads and processes) losing nothing.
#include "platform/registry_store.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vendelo::platform {
namespace {

using test::TempEnv;

TEST(RegistryStore, DefaultFolderFollowsTheEnvironment)
{
    TempEnv env;
    // Each step below takes one source away. The folder variable wins while it is set; after that,
    // unsetting XDG_STATE_HOME must not move the folder, since the path under HOME is the same.
    EXPECT_EQ(RegistryStore::default_directory(), env.root() / "registry");
    env.unset("VENDELO_REGISTRY_DIR");
    EXPECT_EQ(RegistryStore::default_directory(), env.root() / "home/.local/state/vendelo/registry");
    env.unset("XDG_STATE_HOME");
    EXPECT_EQ(RegistryStore::default_directory(), env.root() / "home/.local/state/vendelo/registry");
    // The relative value is dropped and not joined, so the result starts at the root and does not
    // depend on the working folder.
    env.set("HOME", "relative");
    EXPECT_EQ(RegistryStore::default_directory(), "/.local/state/vendelo/registry") << "only an absolute home counts, as everywhere";
}

TEST(RegistryStore, ReadsFixtureDocumentsWithoutCase)
{
    TempEnv env;
    // The document is flat: each member is a full key path, and nesting exists only through the
    // backslashes in it. A bare JSON string is a string value, other types are written as an
    // object with type and data, and "@deny" closes the key to readers.
    TempEnv::write(env.root() / "registry/HKLM.json", R"({
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{6C1A-42}": {
    "DisplayName": "Foo Editor",
    "InstallLocation": "C:\\Apps\\Foo\\",
    "EstimatedSize": { "type": "REG_DWORD", "data": 1024 },
    "Path": { "type": "REG_EXPAND_SZ", "data": "%ProgramFiles%\\Foo" },
    "Broken": { "type": "REG_DWORD", "data": "x" }
  },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\beta": { "DisplayName": "Beta" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Alpha\\Sub": {},
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Locked": { "@deny": true, "DisplayName": "Hidden" }
})");
    RegistryStore store(env.root() / "registry");
    const char* uninstall = "software\\MICROSOFT\\windows\\CurrentVersion\\Uninstall";
    auto names = store.subkeys(Hive::LocalMachine, uninstall);
    ASSERT_TRUE(names.ok());
    // Alpha has no entry of its own and is listed because of Alpha\Sub. Locked is listed too, as
    // denial covers opening a key and not seeing its name. The order ignores case: by plain bytes,
    // "Locked" would come before "beta".
    EXPECT_EQ(names.value(), (std::vector<std::string> { "Alpha", "beta", "Locked", "{6C1A-42}" }));

    EXPECT_TRUE(store.open_key(Hive::LocalMachine, "SOFTWARE").ok()) << "ancestors exist implicitly";
    EXPECT_TRUE(store.open_key(Hive::LocalMachine, std::string(uninstall) + "\\alpha").ok());
    EXPECT_EQ(store.open_key(Hive::LocalMachine, "SOFTWARE\\Nope").error().message(), "registry key not found");
    EXPECT_EQ(store.open_key(Hive::LocalMachine, std::string(uninstall) + "\\locked").error().message(), "access denied");
    EXPECT_FALSE(store.values(Hive::LocalMachine, std::string(uninstall) + "\\Locked").ok());
    EXPECT_FALSE(store.open_key(Hive::CurrentUser, "SOFTWARE").ok()) << "no HKCU document";

    std::string foo = std::string(uninstall) + "\\{6c1a-42}";
    EXPECT_EQ(store.read_string(Hive::LocalMachine, foo, "displayname"), "Foo Editor");
    EXPECT_EQ(store.read_string(Hive::LocalMachine, foo, "Path"), "%ProgramFiles%\\Foo") << "REG_EXPAND_SZ unexpanded";
    EXPECT_FALSE(store.read_string(Hive::LocalMachine, foo, "EstimatedSize")) << "not a string value";
    auto size = store.get_value(Hive::LocalMachine, foo, "ESTIMATEDSIZE");
    // There are two layers: the result tells whether the key could be read, the optional inside it
    // whether the value is there. The Broken check below relies on this, as its call succeeds with
    // an empty optional.
    ASSERT_TRUE(size.ok() && size.value());
    EXPECT_EQ(*size.value(), RegistryValue::dword(1024));
    EXPECT_FALSE(store.get_value(Hive::LocalMachine, foo, "Broken").value()) << "a malformed value reads as missing";
}

TEST(RegistryStore, WritesKeepCaseAndTypes)
{
    TempEnv env;
    RegistryStore store(env.root() / "registry");
    const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vendelo.x";
    ASSERT_TRUE(store.set_value(Hive::CurrentUser, key, "DisplayName", RegistryValue::string("X \"quoted\" \\ path")).ok());
    ASSERT_TRUE(store.set_value(Hive::CurrentUser, key, "NoModify", RegistryValue::dword(1)).ok());
    // 2^40 does not fit in 32 bits, so a number cut to DWORD size on its way through the file
    // would show.
    ASSERT_TRUE(store.set_value(Hive::CurrentUser, key, "Big", RegistryValue::qword(1ull << 40)).ok());
    RegistryValue multi { RegistryType::MultiString, {}, 0, { "a", "b" } };
    ASSERT_TRUE(store.set_value(Hive::CurrentUser, key, "List", multi).ok());
    // overwriting by another case keeps one value
    ASSERT_TRUE(store.set_value(Hive::CurrentUser, key, "displayname", RegistryValue::string("Y")).ok());
    auto values = store.values(Hive::CurrentUser, key);
    ASSERT_TRUE(values.ok());
    // Five writes leave four values, because the last one replaced DisplayName. It kept the first
    // spelling and its place at index 0, and the others follow in the order they were written, so
    // Big is at 2 and List at 3.
    ASSERT_EQ(values.value().size(), 4u);
    EXPECT_EQ(values.value()[0].first, "DisplayName");
    EXPECT_EQ(values.value()[0].second, RegistryValue::string("Y"));
    EXPECT_EQ(values.value()[2].second, RegistryValue::qword(1ull << 40));
    EXPECT_EQ(values.value()[3].second, multi);
    EXPECT_EQ(store.subkeys(Hive::CurrentUser, "SOFTWARE\\microsoft\\windows\\currentversion\\uninstall").value(),
        (std::vector<std::string> { "Vendelo.x" }));

    ASSERT_TRUE(store.delete_value(Hive::CurrentUser, key, "BIG").ok());
    EXPECT_FALSE(store.get_value(Hive::CurrentUser, key, "Big").value());
    ASSERT_TRUE(store.create_key(Hive::CurrentUser, std::string(key) + "\\Child").ok());
    EXPECT_TRUE(store.open_key(Hive::CurrentUser, std::string(key) + "\\child").ok());
    ASSERT_TRUE(store.delete_tree(Hive::CurrentUser, "software\\microsoft\\windows\\currentversion\\uninstall\\VENDELO.X").ok());
    // This covers the child as well: ancestors exist implicitly, so a Child that survived the
    // deletion would still make the key open.
    EXPECT_FALSE(store.open_key(Hive::CurrentUser, key).ok());
    EXPECT_TRUE(store.delete_tree(Hive::CurrentUser, key).ok()) << "a missing key is not an error";
    EXPECT_FALSE(std::filesystem::exists(env.root() / "registry/HKCU.json.tmp"));
    // The hive and its lock are the user's alone.
    for (const char* name : { "registry/HKCU.json", "registry/HKCU.lock" }) {
        struct stat info {};
        ASSERT_EQ(::stat((env.root() / name).c_str(), &info), 0) << name;
        // 0077 selects the permission bits of group and others, so a mode of 0600 passes and 0644
        // does not.
        EXPECT_EQ(info.st_mode & 0077, 0u) << name;
    }
}

TEST(RegistryStore, RefusesToOverwriteADamagedDocumentAndDeniedKeys)
{
    TempEnv env;
    RegistryStore store(env.root() / "registry");
    TempEnv::write(env.root() / "registry/HKCU.json", "{ not json");
    EXPECT_FALSE(store.open_key(Hive::CurrentUser, "A").ok()) << "a damaged document reads as empty";
    // Reading treats the damaged text as empty, but a write that started from that empty view
    // would replace the whole hive with a single value. It has to fail and leave the file's bytes
    // as they were.
    EXPECT_FALSE(store.set_value(Hive::CurrentUser, "A", "v", RegistryValue::string("x")).ok());
    EXPECT_EQ(TempEnv::read(env.root() / "registry/HKCU.json"), "{ not json");

    TempEnv::write(env.root() / "registry/HKCU.json", R"({"Locked": {"@deny": true}})");
    // Denial reaches the keys below: "locked\sub" has no entry, yet its parent, matched without
    // case, refuses the write.
    EXPECT_EQ(store.set_value(Hive::CurrentUser, "locked\\sub", "v", RegistryValue::string("x")).error().message(), "access denied");
}

TEST(RegistryStore, ConcurrentWritersLoseNothing)
{
    TempEnv env;
    // Built before the fork, so each process has its own copy of the object. A mutex in memory
    // would be copied and not shared, which leaves only something outside both processes, such as
    // a lock file, to put their writes in order.
    RegistryStore store(env.root() / "registry");
    // two processes and four threads in each write their own values at once
    pid_t child = ::fork();
    // The fork comes before the threads start, because a child gets only the thread that called
    // fork, and a lock held by another thread at that moment would stay locked in it.
    ASSERT_GE(child, 0);
    auto write_all = [&](const std::string& who) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // t is captured by value because the loop goes on changing it. who can be a reference,
            // since the joins below end the threads before it goes away.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 15; ++i)
                    (void)store.set_value(Hive::CurrentUser, "Software\\Test", who + std::to_string(t) + "_" + std::to_string(i), RegistryValue::dword(i));
            });
        }
        for (auto& th : threads)
            th.join();
    };
    // The child leaves through _exit so that it neither returns into the test runner nor flushes
    // output buffers copied from the parent.
    if (child == 0) {
        write_all("child");
        ::_exit(0);
    }
    write_all("parent");
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    auto values = store.values(Hive::CurrentUser, "Software\\Test");
    ASSERT_TRUE(values.ok());
    // Names are unique, from child0_0 to parent3_14, so 2 * 4 * 15 = 120 values must be there. The
    // writers ignore their results, so both a failed write and one overwritten by another writer
    // show up here as a lower count.
    EXPECT_EQ(values.value().size(), 2u * 4 * 15);
}

} // namespace
} // namespace vendelo::platform
