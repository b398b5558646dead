// Starting programs: argv as given, working folder, closed descriptors, a
// session of its own, children reaped.
#include "platform/process.h"
#include "support/eventually.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace vendelo::platform {
namespace {

using test::eventually;
using test::TempEnv;

TEST(Process, RunsWithArgvWorkingFolderAndClosedDescriptors)
{
    TempEnv env;
    // a descriptor opened without close-on-exec must not reach the child
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    SpawnOptions options;
    options.program = "/bin/sh";
    options.args = { "-c", "{ printf '%s|' \"$0\" \"$1\"; echo; } > out; pwd >> out; ls /proc/self/fd | wc -l >> out; ps -o sid= -p $$ >> out; echo $$ >> out",
        "a b", "\"q\";$HOME" };
    options.working_dir = env.root().string();
    auto status = run_and_wait(options);
    ::close(leaked);
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_TRUE(status.value().exited);
    EXPECT_EQ(status.value().code, 0);
    std::string out = TempEnv::read(env.root() / "out");
    std::istringstream lines(out);
    std::string args, pwd, fds, sid, pid;
    std::getline(lines, args);
    std::getline(lines, pwd);
    std::getline(lines, fds);
    std::getline(lines, sid);
    std::getline(lines, pid);
    EXPECT_EQ(args, "a b|\"q\";$HOME|");
    EXPECT_EQ(pwd, env.root().string());
    // ls sees 0, 1 (the pipe to wc), 2 and its own handle on /proc/self/fd; the leaked one would be a fifth
    EXPECT_EQ(std::stoi(fds), 4);
    EXPECT_EQ(std::stoi(sid), std::stoi(pid)) << "a session of its own";
}

TEST(Process, ExitStatusAndErrors)
{
    auto status = run_and_wait({ "/bin/sh", { "-c", "exit 7" }, std::nullopt, false, true });
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value().code, 7);
    auto killed = run_and_wait({ "/bin/sh", { "-c", "kill -9 $$" }, std::nullopt, false, true });
    ASSERT_TRUE(killed.ok());
    EXPECT_FALSE(killed.value().exited);
    EXPECT_EQ(killed.value().signal, SIGKILL);
    EXPECT_EQ(run_and_wait({ "/no/such/program", {}, std::nullopt, false, true }).error().message(), "No such file or directory");
    EXPECT_EQ(run_and_wait({ "/bin/true", {}, "/no/such/folder", false, true }).error().message(), "No such file or directory");
    EXPECT_EQ(run_and_wait({ "no-such-program-on-path", {}, std::nullopt, true, true }).error().message(), "No such file or directory");
    EXPECT_TRUE(run_and_wait({ "true", {}, std::nullopt, true, true }).ok()) << "found on PATH";
}

TEST(Process, DetachedChildrenAreReaped)
{
    auto pid = spawn_detached({ "/bin/true", {}, std::nullopt, false, true });
    ASSERT_TRUE(pid.ok());
    // once reaped, the pid has no /proc entry left (a zombie would keep one)
    const std::string entry = "/proc/" + std::to_string(pid.value());
    EXPECT_TRUE(eventually([&] { return ::access(entry.c_str(), F_OK) != 0; }));
    std::atomic<int> code { -1 };
    auto watched = spawn_watched({ "/bin/sh", { "-c", "exit 3" }, std::nullopt, false, true }, [&](ExitStatus s) { code = s.code; });
    ASSERT_TRUE(watched.ok());
    EXPECT_TRUE(eventually([&] { return code != -1; }));
    EXPECT_EQ(code.load(), 3);
}

} // namespace
} // namespace vendelo::platform
