/*
 * Runs setup_app against throw-away folders and checks the order of its steps, which failures stop
 * it, and which left-over temporaries it deletes. The hooks and FakeShell do no real work; they
 * append lines to a Recorder that the tests compare. The auto-update hook instead fulfils a
 * promise, because it may finish after setup_app has returned. Tests in which it runs therefore
 * wait on the future before the promise goes out of scope.
 */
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

// Replaces the tray, window and link parts of setup with entries in the recorder. It keeps only a
// reference, so the recorder has to be declared before the shell and outlive it.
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
    // Handed to setup_app as the link the program was started with. With one set,
    // subscribe_deep_links finds one queued link and records "subscribe:1".
    std::optional<std::string> link;

private:
    Recorder& m_recorder;
};

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vendelo-setup-" + std::to_string(std::random_device {}()));
        // Only bin is made here. The custom/games folder that the hooks look for has to come from
        // setup_app itself.
        fs::create_directories(root / "bin");
    }
    void TearDown() override { fs::remove_all(root); }

    // The returned hooks hold the recorder by reference, and the promise and this fixture by
    // pointer, so all three must live until the last hook has run. recover_installs and
    // set_aside_unreadable_library stay unset; setup_app accepts that, and StepsRunInOrder fills
    // them in.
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
        // waitpid matters as much as the exit: until the parent has collected it, an ended child
        // keeps its id and still looks present to a signal-0 check. The child leaves through _exit
        // so that it runs none of the test program's exit handlers and flushes no buffers copied
        // from it.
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
        // The hook uses the local promise, so returning before it has run would leave it a dead
        // object. After a failed setup the wait is left out, as the hook may not have been started
        // and the wait would then never end.
        if (status.ok())
            auto_update.get_future().wait();
        return log;
    }

    fs::path root;
    bool register_fails = false;
};

TEST_F(SetupTest, StepsRunInOrder)
{
    // Each file holds 5 bytes, which is where the 5 in "register_self ... vendelo 5" comes from.
    // "vendelo.old2" only resembles a left-over and has to stay.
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
    // The full list is compared, so a missing, extra or swapped step fails. Auto-update is not in
    // it, as its hook records nothing.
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
        // The future is not waited on in this block: auto-update does not start, so the wait would
        // hang.
        EXPECT_TRUE(recorder.steps.empty());
    }
    {
        // A failed uninstall entry is only logged; an unknown executable skips it.
        register_fails = true;
        App app(platform::Services { .folders = { root / "local", root / "roaming" } });
        // The path names no file, yet setup goes on: register_self is called with a size of 0 and
        // records "missing 0".
        app.set_executable_path(root / "bin" / "missing");
        Recorder recorder;
        FakeShell shell(recorder);
        std::promise<void> auto_update;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(setup_app(app, hooks(recorder, &auto_update), shell).ok());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "win_uninstall::register_self failed: registry locked\n");
        EXPECT_EQ(recorder.steps.front(), "register_self " + std::string(app_version) + " missing 0");

        // Without set_executable_path there is nothing to register; "repair" as the first step
        // shows that register_self was not called.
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
        // Returns only if auto-update was started even though setup ended with an error, and keeps
        // the promise alive until the hook has used it.
        auto_update.get_future().wait();
    }
}

// kill -9 mid-write leaves a writer's temporary; the next start removes those of processes
// that are gone, of the targets Vendelo writes in each folder, and says so in one line for
// its files and one for archive temporaries (older runs held plaintext in those). A user's
// file, or another program's, stays however much it looks like one.
TEST_F(SetupTest, StaleTemporariesGoAtStartAndNothingElse)
{
    test::TempEnv env;
    env.set("TMPDIR", (env.root() / "tmp").string());
    App app(platform::Services { .folders = { env.root() / "localappdata", env.root() / "appdata" }, .links = platform::make_xdg_links() });
    app.set_executable_path(env.root() / "bin" / "vendelo");
    const fs::path custom = *app.custom_dir();
    const fs::path installs = env.root() / "localappdata/Quorvane/Vendelo/installs";
    const fs::path home = env.root() / "home";
    const fs::path data = home / ".local/share";
    // A temporary is named "." + target + "." + process id + "-" + counter + ".tmp". The same name
    // with the id of this running process has to stay, since its writer could still be at work.
    const std::string g = gone_pid();
    const std::string live = std::to_string(::getpid());
    struct Folder {
        fs::path folder;
        std::vector<std::string> go;
        std::vector<std::string> stay;
    };
    // The folder decides along with the name: a ".data.velk" temporary goes from custom but stays
    // in custom/games, and a ".vdbox" one goes from home but stays in Documents. A missing leading
    // dot or a counter written "04" also keeps a file.
    const Folder folders[] = {
        { custom, { ".data.velk." + g + "-4.tmp", ".catalog.velk." + g + "-0.tmp", ".store.velk." + g + "-1.tmp", ".box.vdbox." + g + "-0.tmp" },
            { "my-notes.velk.4000000-1.tmp", ".my-notes.velk." + g + "-1.tmp", "data.velk." + g + "-4.tmp", ".data.velk." + live + "-0.tmp",
                ".data.velk." + g + "-04.tmp", ".notes.txt." + g + "-0.tmp", ".store.velk.json." + g + "-0.tmp" } },
        { custom / "games", {}, { ".data.velk." + g + "-0.tmp" } },
        { custom / "downloads", { ".pkg.vdpkg.part.state." + g + "-2.tmp" }, { ".pkg.vdpkg.part." + g + "-0.tmp", "pkg.vdpkg.part.state." + g + "-2.tmp" } },
        { installs, { ".123-1-abcdef01.journal." + g + "-0.tmp", ".store-pkg.json." + g + "-3.tmp" },
            { "123-1-abcdef01.journal." + g + "-0.tmp", ".notes.txt." + g + "-0.tmp", ".123.lock." + g + "-0.tmp" } },
        { home / "Desktop", { ".Game.desktop." + g + "-0.tmp", ".a b.vdbox.vdbox." + g + "-1.tmp" },
            { "Game.desktop." + g + "-0.tmp", ".photo.png." + g + "-0.tmp", "Holiday photos.vdbox." + g + "-1.tmp" } },
        { data / "applications/Quorvane", { ".Game.desktop." + g + "-1.tmp" }, { ".notes.txt." + g + "-1.tmp" } },
        { data / "applications", { ".com.quorvane.vendelo.desktop." + g + "-0.tmp" }, { ".mimeinfo.cache." + g + "-0.tmp" } },
        { data / "icons/hicolor/32x32/apps", { ".com.quorvane.vendelo.png." + g + "-0.tmp" }, { ".other.png." + g + "-0.tmp" } },
        { home / ".config", { ".mimeapps.list." + g + "-0.tmp" }, { ".user-dirs.dirs." + g + "-0.tmp" } },
        { env.root() / "bin", { ".vendelo.part.state." + g + "-0.tmp" }, { ".other.part.state." + g + "-0.tmp", ".vendelo.part." + g + "-0.tmp" } },
        { home, { ".dest.vdbox." + g + "-3.tmp" },
            { "Holiday photos.vdbox.4000000-1.tmp", "backup.vdbox.2024-12.tmp", "Holiday photos.vdbox." + g + "-1.tmp",
                ".dest.vdbox." + live + "-0.tmp", "box.vdbox", ".box.vdpkg." + g + "-0.tmp", ".x.velk." + g + "-0.tmp" } },
        { home / "Documents", {}, { ".x.vdbox." + g + "-0.tmp" } },
        { env.root() / "tmp", { ".out.vdbox." + g + "-2.tmp" },
            { "report.vdbox.4000001-7.tmp", "report.vdbox." + g + "-7.tmp", ".report.vdbox." + g + "-07.tmp" } },
    };
    for (const auto& f : folders) {
        for (const auto& name : f.go)
            test::TempEnv::write(f.folder / name, "PK");
        for (const auto& name : f.stay)
            test::TempEnv::write(f.folder / name, "PK");
    }

    // Sixteen files are listed to go. The four with a .vdbox target, in custom, Desktop, home and
    // tmp, make up the second line, the other twelve the first.
    EXPECT_EQ(setup_log(app),
        "removed 12 temporary files left by runs that ended mid-write\n"
        "removed 4 archive temporaries left by runs that ended mid-pack or mid-open\n");
    // The counts alone would not show which files went, so each name is looked up on disk.
    for (const auto& f : folders) {
        for (const auto& name : f.go)
            EXPECT_FALSE(fs::exists(f.folder / name)) << f.folder / name;
        for (const auto& name : f.stay)
            EXPECT_TRUE(fs::exists(f.folder / name)) << f.folder / name;
    }
}

} // namespace
} // namespace vendelo
