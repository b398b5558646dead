// An App ready to install test packages into its private world, with the packages the
// install tests share (v1 and v2 of one game) and what they look at afterwards.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "install_fixture.h"
#include "installer/install.h"
#include "library/library_store.h"
#include "package_builder.h"
#include "platform/registry_store.h"
#include "uninstall/win_uninstall.h"

namespace vendelo::test_support {

inline std::string manifest_text(const std::string& extra = "", const std::string& executable = "bin/game",
    const std::string& id = "com.test.game")
{
    return "id " + id + "\nname Test Game\nversion v1\ntype game\nexecutable " + executable
        + "\nsize 4096\ngradient\n  - \"#112233\"\n  - \"#445566\"\nshortcuts\n  desktop true\n  start_menu true\n"
        + extra;
}

struct Installer : AppFixture {
    explicit Installer(const Adjust& adjust = {}) : AppFixture(adjust), registry(env.registry_dir) {}

    std::filesystem::path package(const std::vector<PackageEntry>& entries)
    {
        std::filesystem::path path = env.root / "pkg.vdpkg";
        write_package(path, entries);
        return path;
    }

    Status install(const std::filesystem::path& pkg, bool desktop = true, bool start = true,
        std::optional<std::string> password = std::nullopt)
    {
        return run({ pkg.string(), folder.string(), desktop, start, std::move(password), false });
    }

    // With the test's thread count and a frozen clock; `after_entry` as InstallEnvironment's.
    Status run(const installer::InstallOptions& options,
        std::function<void(std::string_view, uint64_t)> after_entry = {})
    {
        installer::InstallEnvironment environment;
        environment.hardware_threads = threads;
        environment.clock = [] { return std::chrono::steady_clock::time_point {}; };
        environment.after_entry = std::move(after_entry);
        return installer::install_package(app, options, environment);
    }

    std::optional<library::Item> item(const std::string& id = "com.test.game")
    {
        auto lib = library::load(app);
        EXPECT_TRUE(lib.ok());
        if (lib.ok()) {
            for (const auto& i : lib->items) {
                if (i.id == id)
                    return i;
            }
        }
        return std::nullopt;
    }

    bool has_entry(const std::string& id = "com.test.game")
    {
        return registry.open_key(platform::Hive::CurrentUser, win_uninstall::package_key(id)).ok();
    }

    std::optional<std::string> entry_value(const std::string& name, const std::string& id = "com.test.game")
    {
        return registry.read_string(platform::Hive::CurrentUser, win_uninstall::package_key(id), name);
    }

    platform::RegistryStore registry;
    std::filesystem::path folder = env.root / "Games" / "Test Game";
    unsigned threads = 1;
};

// Installs `pkg` into `folder` in a child process (working in `working` when given) that
// is killed after the n-th entry of `step`; true when it was killed there.
inline bool killed_while_installing(App& app, const std::filesystem::path& pkg, const std::string& folder,
    std::string_view step, uint64_t n, const std::filesystem::path& working = {})
{
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (!working.empty() && chdir(working.c_str()) != 0)
            _exit(1);
        installer::InstallOptions options { pkg.string(), folder, false, false, std::nullopt, false };
        installer::InstallEnvironment environment;
        environment.hardware_threads = 1;
        environment.after_entry = [&](std::string_view at, uint64_t count) {
            if (at == step && count == n)
                raise(SIGKILL);
        };
        (void)installer::install_package(app, options, environment);
        _exit(0);
    }
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    return WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL;
}

// v1 and v2 of one package: every file changes (and its length), v2 adds one and drops one.
inline std::vector<PackageEntry> version_entries(int version)
{
    std::string v = std::to_string(version);
    std::vector<PackageEntry> entries { { "manifest.velk",
        "id com.test.game\nname Test Game\nversion v" + v + "\ntype game\nexecutable bin/game\nsize 4096\n"
                                                            "gradient\n  - \"#112233\"\n  - \"#445566\"\n" } };
    entries.push_back({ "files/bin/", "", true });
    entries.push_back({ "files/bin/game", "#!/bin/sh\n# v" + v + "\n" });
    for (int i = 0; i < 6; ++i)
        entries.push_back({ "files/data/f" + std::to_string(i), std::string(100 * version + i, 'a' + version) });
    entries.push_back({ version == 1 ? "files/only-in-v1" : "files/data/only-in-v2", "v" + v });
    return entries;
}

// Every path below `root`, sorted.
inline std::vector<std::string> tree_of(const std::filesystem::path& root)
{
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The tree below `folder` as name -> content ("/" for a folder, "-> target" for a link).
inline std::map<std::string, std::string> tree_content(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> tree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        std::string name = std::filesystem::relative(e.path(), folder).string();
        if (e.is_symlink())
            tree[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
        else
            tree[name] = e.is_directory() ? "/" : TestEnv::read_file(e.path());
    }
    return tree;
}

} // namespace vendelo::test_support
