#include "app/setup.h"
#include "util/version.h"
#include "platform/shell_links.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace vendelo {
namespace {

namespace fs = std::filesystem;

struct Recorder {
    std::vector<std::string> steps;
};

class FakeShell final : public ShellSetup {
public:
    explicit FakeShell(Recorder& recorder) : m_recorder(recorder) {}
    Status create_tray(App&) override
    {
        m_recorder.steps.push_back("tray");
        if (tray_fails)
            return Error("no tray");
        return {};
    }
    void attach_main_window_close(App&) override { m_recorder.steps.push_back("close-to-hide"); }
    void register_schemes() override { m_recorder.steps.push_back("schemes"); }
    std::optional<std::string> startup_link() override
    {
        m_recorder.steps.push_back("startup-link");
        return link;
    }
    void subscribe_deep_links(App& app) override
    {
        // The start-up link is queued before the subscription.
        m_recorder.steps.push_back("subscribe:" + std::to_string(app.pending_links().take().size()));
    }
    bool tray_fails = false;
    std::optional<std::string> link;

private:
    Recorder& m_recorder;
};

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vendelo-setup-" + std::to_string(std::random_device {}()));
        fs::create_directories(root / "bin");
    }
    void TearDown() override { fs::remove_all(root); }

    SetupHooks hooks(Recorder& recorder, std::promise<void>* auto_update_ran)
    {
        SetupHooks h;
        h.register_self = [&recorder, this](App&, const std::string& version, const fs::path& exe, std::uint64_t size) -> Status {
            recorder.steps.push_back("register_self " + version + " " + exe.filename().string() + " " + std::to_string(size));
            // Step 3 ran before: the left-overs are gone by now.
            if (fs::exists(root / "bin" / "vendelo.old"))
                recorder.steps.push_back("left-overs still there");
            if (register_fails)
                return Error("registry locked");
            return {};
        };
        h.repair_store_items = [&recorder](App& app) {
            recorder.steps.push_back(fs::is_directory(*app.custom_dir() / "games") ? "repair" : "repair without folders");
        };
        h.auto_update_store_items = [auto_update_ran](App&) { auto_update_ran->set_value(); };
        return h;
    }

    // The id of a process that has ended.
    static std::string gone_pid()
    {
        pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return std::to_string(child);
    }

    // What a successful setup wrote to stderr.
    std::string setup_log(App& app)
    {
        Recorder recorder;
        FakeShell shell(recorder);
        std::promise<void> auto_update;
        ::testing::internal::CaptureStderr();
        auto status = setup_app(app, hooks(recorder, &auto_update), shell);
        auto log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(status.ok()) << log;
        if (status.ok())
            auto_update.get_future().wait();
        return log;
    }

    fs::path root;
    bool register_fails = false;
};

TEST_F(SetupTest, StepsRunInOrder)
{
    for (const char* name : { "vendelo", "vendelo.old", "vendelo.new", "vendelo.part", "vendelo.part.state", "vendelo.old2" })
        std::ofstream(root / "bin" / name) << "12345";
    App app(platform::Services { .folders = { root / "local", root / "roaming" } });
    app.set_executable_path(root / "bin" / "vendelo");
    Recorder recorder;
    FakeShell shell(recorder);
    shell.link = "vendelo://install/abc";
    std::promise<void> auto_update;
    SetupHooks with_recovery = hooks(recorder, &auto_update);
    with_recovery.recover_installs = [&recorder](App&) { recorder.steps.push_back("recover"); };
    with_recovery.set_aside_unreadable_library = [&recorder](App& app) {
        recorder.steps.push_back(fs::is_directory(*app.custom_dir() / "games") ? "set aside" : "set aside without folders");
    };
    ASSERT_TRUE(setup_app(app, with_recovery, shell).ok());
    EXPECT_EQ(recorder.steps, (std::vector<std::string> { "set aside", "register_self " + std::string(app_version) + " vendelo 5", "recover", "repair", "tray", "close-to-hide", "schemes", "startup-link", "subscribe:1" }));
    EXPECT_EQ(auto_update.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(fs::exists(root / "bin" / "vendelo"));
    EXPECT_TRUE(fs::exists(root / "bin" / "vendelo.old2"));
    EXPECT_FALSE(fs::exists(root / "bin" / "vendelo.part.state"));
}

TEST_F(SetupTest, FailuresThatEndSetupAndThoseThatDoNot)
{
    {
        // The custom folder cannot be located: nothing after step 2 runs.
        App app(platform::Services {});
        Recorder recorder;
        FakeShell shell(recorder);
        std::promise<void> auto_update;
        auto status = setup_app(app, hooks(recorder, &auto_update), shell);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message(), "unknown path");
        EXPECT_TRUE(recorder.steps.empty());
    }
    {
        // A failed uninstall entry is only logged; an unknown executable skips it.
        register_fails = true;
        App app(platform::Services { .folders = { root / "local", root / "roaming" } });
        app.set_executable_path(root / "bin" / "missing");
        Recorder recorder;
        FakeShell shell(recorder);
        std::promise<void> auto_update;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(setup_app(app, hooks(recorder, &auto_update), shell).ok());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "win_uninstall::register_self failed: registry locked\n");
        EXPECT_EQ(recorder.steps.front(), "register_self " + std::string(app_version) + " missing 0");

        App no_exe(platform::Services { .folders = { root / "local", root / "roaming" } });
        Recorder quiet;
        FakeShell quiet_shell(quiet);
        std::promise<void> second_update;
        ASSERT_TRUE(setup_app(no_exe, hooks(quiet, &second_update), quiet_shell).ok());
        EXPECT_EQ(quiet.steps.front(), "repair");
        auto_update.get_future().wait();
        second_update.get_future().wait();
    }
    {
        App app(platform::Services { .folders = { root / "local", root / "roaming" } });
        Recorder recorder;
        FakeShell shell(recorder);
        shell.tray_fails = true;
        std::promise<void> auto_update;
        auto status = setup_app(app, hooks(recorder, &auto_update), shell);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message(), "no tray");
        EXPECT_EQ(recorder.steps.back(), "tray");
        auto_update.get_future().wait();
    }
}

// kill -9 mid-write leaves the atomic writer's temporary; the next start removes those of
// processes that are gone, where Vendelo writes them, and says so in one line.
TEST_F(SetupTest, StaleTemporariesGoAtStart)
{
    test::TempEnv env;
    App app(platform::Services { .folders = { env.root() / "localappdata", env.root() / "appdata" }, .links = platform::make_xdg_links() });
    fs::path custom = *app.custom_dir();
    fs::path desktop = env.root() / "home/Desktop";
    fs::path menu = env.root() / "home/.local/share/applications/Quorvane";
    std::string gone = gone_pid();
    std::string live = std::to_string(::getpid());
    const fs::path removed[] = { custom / ("data.velk." + gone + "-4.tmp"), desktop / ("Game.desktop." + gone + "-0.tmp"),
        menu / ("Game.desktop." + gone + "-1.tmp") };
    const fs::path kept[] = { custom / ("data.velk." + live + "-0.tmp"), custom / ("notes.txt." + gone + "-0.tmp"),
        desktop / ("photo.png." + gone + "-0.tmp"), custom / "games" / ("a.velk." + gone + "-0.tmp") };
    for (const auto& path : removed)
        test::TempEnv::write(path, "x");
    for (const auto& path : kept)
        test::TempEnv::write(path, "x");

    EXPECT_EQ(setup_log(app), "removed 3 temporary files left by runs that ended mid-write\n");
    for (const auto& path : removed)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
}

// Older runs killed mid-pack or mid-open left plaintext archive temporaries; those of
// processes that are gone go from the folders known here, in a line of their own.
TEST_F(SetupTest, StaleArchiveTemporariesGoAtStart)
{
    test::TempEnv env;
    env.set("TMPDIR", (env.root() / "tmp").string());
    App app(platform::Services { .folders = { env.root() / "localappdata", env.root() / "appdata" }, .links = platform::make_xdg_links() });
    fs::path custom = *app.custom_dir();
    fs::path home = env.root() / "home";
    std::string gone = gone_pid();
    std::string live = std::to_string(::getpid());
    const fs::path removed[] = { custom / (".box.vdbox." + gone + "-0.tmp"), home / (".dest.vdbox." + gone + "-3.tmp"),
        home / "Desktop" / (".a b.vdbox.vdbox." + gone + "-1.tmp"), env.root() / "tmp" / (".out.vdbox." + gone + "-2.tmp") };
    const fs::path kept[] = { home / (".dest.vdbox." + live + "-0.tmp"), home / "Documents" / (".x.vdbox." + gone + "-0.tmp"),
        home / "box.vdbox", home / (".box.vdpkg." + gone + "-0.tmp") };
    for (const auto& path : removed)
        test::TempEnv::write(path, "PK");
    for (const auto& path : kept)
        test::TempEnv::write(path, "PK");

    EXPECT_EQ(setup_log(app), "removed 4 archive temporaries left by runs that ended mid-pack or mid-open\n");
    for (const auto& path : removed)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
}

} // namespace
} // namespace vendelo
