// Vendelo's temporary names: what the maker makes reads back, nothing else does, and the
// sweep takes only those of its targets whose process is gone.
#include "platform/temporary_name.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace vendelo::platform {
namespace {

namespace fs = std::filesystem;
using test::TempEnv;

// A process id that was in use a moment ago and is gone now.
std::string gone_pid()
{
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return std::to_string(child);
}

TEST(TemporaryName, WhatTheMakerMakesReadsBack)
{
    std::set<std::string> made;
    for (std::string target : { "data.velk", "Holiday photos.vdbox", "a b.vdbox.vdbox", ".hidden", "x" }) {
        for (int i = 0; i < 2; ++i) {
            auto name = make_temporary_name(target);
            EXPECT_TRUE(made.insert(name).second) << name << " twice";
            auto parsed = parse_temporary_name(name);
            ASSERT_TRUE(parsed) << name;
            EXPECT_EQ(parsed->target, target);
            EXPECT_EQ(parsed->process, static_cast<std::uint64_t>(::getpid()));
            EXPECT_EQ(name, "." + target + "." + std::to_string(parsed->process) + "-" + std::to_string(parsed->serial) + ".tmp");
        }
    }
}

// Names of users and other programs that look like ours, and near misses of ours.
TEST(TemporaryName, OnlyTheMakersShapeParses)
{
    struct Case {
        std::string name;
        std::optional<std::string> target;
    } cases[] = {
        { ".data.velk.4000000-1.tmp", "data.velk" },
        { ".box.vdbox.1-18446744073709551615.tmp", "box.vdbox" },
        { "..vdbox.7-0.tmp", ".vdbox" },
        { "Holiday photos.vdbox.4000000-1.tmp", std::nullopt }, // no leading dot
        { "backup.vdbox.2024-12.tmp", std::nullopt },
        { "report.vdbox.4000001-7.tmp", std::nullopt },
        { "my-notes.velk.4000000-1.tmp", std::nullopt },
        { ".backup.vdbox.2024-012.tmp", std::nullopt }, // leading zeros
        { ".backup.vdbox.02024-12.tmp", std::nullopt },
        { ".data.velk.0-1.tmp", std::nullopt },                    // no process 0
        { ".data.velk.2147483648-1.tmp", std::nullopt },           // past a process id
        { ".data.velk.5-18446744073709551616.tmp", std::nullopt }, // past the count
        { ".data.velk.+5-1.tmp", std::nullopt },
        { ".data.velk.5--1.tmp", std::nullopt },
        { ".data.velk. 5-1.tmp", std::nullopt },
        { ".data.velk.5-1 .tmp", std::nullopt },
        { ".data.velk.5-1-2.tmp", std::nullopt },
        { ".data.velk.5_1.tmp", std::nullopt },
        { ".data.velk.5-.tmp", std::nullopt },
        { ".data.velk.-1.tmp", std::nullopt },
        { ".data.velk.5-1.TMP", std::nullopt },
        { ".data.velk.5-1.tmp.tmp", std::nullopt },
        { ".data.velk.5-1", std::nullopt },
        { "..5-1.tmp", std::nullopt }, // no target
        { ".5-1.tmp", std::nullopt },
        { ".tmp", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        auto parsed = parse_temporary_name(c.name);
        EXPECT_EQ(parsed ? std::optional<std::string>(parsed->target) : std::nullopt, c.target) << c.name;
    }
}

// Directly in the folder, regular files only, the first target that matches counts.
TEST(TemporaryName, TheSweepTakesItsTargetsOfProcessesThatAreGone)
{
    TempEnv env;
    auto folder = env.root() / "custom";
    std::string gone = gone_pid();
    std::string live = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        { ".data.velk." + gone + "-0.tmp", true },
        { ".catalog.velk." + gone + "-18446744073709551615.tmp", true },
        { ".Box.vdbox." + gone + "-2.tmp", true },
        { ".data.velk." + live + "-3.tmp", false },     // a live process's, mid-write
        { ".my-notes.velk." + gone + "-0.tmp", false }, // not a target written here
        { ".Data.velk." + gone + "-0.tmp", false },
        { ".data.velk.bak." + gone + "-0.tmp", false },
        { "..vdbox." + gone + "-0.tmp", false }, // nothing before the suffix
        { "data.velk." + gone + "-0.tmp", false },
        { ".data.velk.0" + gone + "-0.tmp", false },
        { "data.velk", false },
    };
    for (const auto& c : cases)
        TempEnv::write(folder / c.name, "x");
    TempEnv::write(folder / "games" / (".data.velk." + gone + "-0.tmp"), "below: not looked at");
    fs::create_directories(folder / (".store.velk." + gone + "-1.tmp"));
    fs::create_symlink(folder / "data.velk", folder / (".store.velk." + gone + "-2.tmp"));

    const TemporaryTarget targets[] = { TemporaryTarget::named("data.velk"), TemporaryTarget::named("catalog.velk"),
        TemporaryTarget::named("store.velk"), TemporaryTarget::ending(".vdbox") };
    EXPECT_EQ(remove_stale_temporaries(folder, targets), (std::vector<std::size_t> { 1, 1, 0, 1 }));
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(folder / "games" / (".data.velk." + gone + "-0.tmp")));
    EXPECT_TRUE(fs::is_directory(folder / (".store.velk." + gone + "-1.tmp")));
    EXPECT_TRUE(fs::is_symlink(folder / (".store.velk." + gone + "-2.tmp")));
    EXPECT_EQ(remove_stale_temporaries(folder, ".velk"), 2u); // by suffix: my-notes and Data
    EXPECT_EQ(remove_stale_temporaries(env.root() / "missing", ""), 0u);
}

} // namespace
} // namespace vendelo::platform
