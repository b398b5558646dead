/*
 * Drives the shortcut functions through two link back ends, XDG desktop files and PowerShell
 * scripts, with a fresh TestEnv built before the links. The XDG tests write real files, then read
 * them back with parse_entry, hand them to desktop-file-validate, or start them through GLib and
 * look at what the started script recorded. The PowerShell tests compare the script text of the
 * recorded calls and the failure lines on stderr.
 */
#include "shortcuts/shortcuts.h"
#include "platform/process.h"
#include "../installer/test_env.h"

#include <cstdlib>
#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace vendelo;
using vendelo::test_support::TestEnv;
namespace fs = std::filesystem;

namespace {

struct ParsedEntry {
    std::string name;
    std::string comment;
    std::vector<std::string> exec;
};

// Reads a written file the way a desktop does: GKeyFile for the keys, then
// g_shell_parse_argv for Exec after the field-code "%%" is undone.
std::optional<ParsedEntry> parse_entry(const fs::path& path)
{
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &error)) {
        g_clear_error(&error);
        g_key_file_free(file);
        return std::nullopt;
    }
    // A missing key reads as an empty string, so parse_entry does not tell an absent Comment from
    // an empty one.
    auto get = [&](const char* key) {
        gchar* v = g_key_file_get_string(file, "Desktop Entry", key, nullptr);
        std::string s = v ? v : "";
        g_free(v);
        return s;
    };
    ParsedEntry entry;
    entry.name = get("Name");
    entry.comment = get("Comment");
    std::string exec = get("Exec");
    std::string unfielded;
    // Turns "100%% done" into "100% done": the extra step skips the first sign of a pair. A single
    // "%" stays, so a field code such as "%u" would show up in the parsed arguments.
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%')
            ++i;
        unfielded += exec[i];
    }
    gint argc = 0;
    gchar** argv = nullptr;
    // If the quoting is broken, exec stays empty, which fails the comparison in the caller rather
    // than ending the read here.
    if (g_shell_parse_argv(unfielded.c_str(), &argc, &argv, nullptr)) {
        for (int i = 0; i < argc; ++i)
            entry.exec.emplace_back(argv[i]);
        g_strfreev(argv);
    }
    g_key_file_free(file);
    return entry;
}

// desktop-file-validate, when the machine has it (scripts/setup installs it).
void expect_valid_desktop_file(const fs::path& file)
{
    platform::SpawnOptions options;
    options.program = "desktop-file-validate";
    options.args = { file.string() };
    options.search_path = true;
    options.new_session = false;
    auto status = platform::run_and_wait(options);
    // Not ok means no exit status came back, so the check is skipped; a validator that ran and
    // complained still fails the test below.
    if (!status.ok())
        return; // not installed here
    EXPECT_TRUE(status->exited && status->code == 0) << file;
}

// Loads a written file as GLib-based menus do (GDesktopAppInfo) and starts it, waiting
// for the program to end: whether GLib took the file and the program exited with 0.
bool launch_like_a_menu(const fs::path& file)
{
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
    if (!info)
        return false;
    GPid pid = 0;
    GError* error = nullptr;
    // GLib hands the child's pid to this callback. The lambda captures nothing, so it can pass as
    // a C function pointer, and pid travels through the user data argument.
    auto record_pid = [](GDesktopAppInfo*, GPid child, gpointer data) { *static_cast<GPid*>(data) = child; };
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would collect the child itself, and waitpid below
    // could not get its exit status.
    gboolean started = g_desktop_app_info_launch_uris_as_manager(info, nullptr, nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
        nullptr, nullptr, record_pid, &pid, &error);
    g_object_unref(info);
    if (!started) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
        return false;
    }
    int status = 0;
    // A pid still at 0 would make waitpid wait for any child in the process group, so it is ruled
    // out first.
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Every character a path may hold, "%" above all, must leave a file that GLib loads and
// whose command starts the very program (and hands the launcher its one argument).
TEST(XdgLinks, LaunchedAsGLibMenusDo)
{
    for (const std::string folder_name : { "100% done", "plain", "a \"q\" $HOME `id` \\ ; 'x' %u %%" }) {
        SCOPED_TRACE(folder_name);
        TestEnv env;
        fs::path folder = env.root / folder_name;
        fs::path marker = env.root / "marker";
        fs::path program = folder / "run";
        // The script records its own path, its argument count and its first argument, as in
        // "path|0|" for a start without arguments. The marker lies outside the oddly named folder,
        // so the quotes in that name never reach the redirection.
        TestEnv::write_executable(program,
            "#!/bin/sh\nprintf '%s|%s|%s' \"$0\" \"$#\" \"$1\" > '" + marker.string() + "'\n");
        auto links = platform::make_xdg_links();

        shortcuts::create_shortcuts(*links, "Game", program.string(), true, false);
        ASSERT_TRUE(launch_like_a_menu(env.home / "Desktop/Game.desktop"));
        EXPECT_EQ(TestEnv::read_file(marker), program.string() + "|0|");

        // Removed so that the second check cannot pass on what the first start left behind.
        fs::remove(marker);
        shortcuts::write_uninstall_shortcut(*links, program, "Game", "id.1", folder);
        ASSERT_TRUE(launch_like_a_menu(folder / "Uninstall Game.desktop"));
        EXPECT_EQ(TestEnv::read_file(marker), program.string() + "|1|vendelo://uninstall/id.1");
    }
}

TEST(XdgLinks, CreateFindRemove)
{
    TestEnv env;
    auto links = platform::make_xdg_links();
    // Quotes, "$", backticks and the backslash mean something to a shell, so the target must
    // survive both the desktop file's escaping and the shell's parsing.
    const std::string target = "/opt/My \"Game\" $HOME `id` \\ 100% ; 'x'/run";
    shortcuts::create_shortcuts(*links, "My: Game", target, true, true);

    fs::path desktop = env.home / "Desktop" / "My  Game.desktop";
    auto start = shortcuts::start_menu_shortcut_path(*links, "My: Game");
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(*start, env.home / ".local/share/applications/Quorvane/My  Game.desktop");
    for (const auto& file : { desktop, *start }) {
        auto entry = parse_entry(file);
        ASSERT_TRUE(entry.has_value()) << file;
        EXPECT_EQ(entry->name, "My  Game");
        // The "%" in the target has the shell start it (see LaunchedAsGLibMenusDo).
        EXPECT_EQ(entry->exec, (std::vector<std::string> { "/bin/sh", "-c", "exec \"$0\" \"$@\"", target }));
        expect_valid_desktop_file(file);
    }

    // A file some other program put in the maker's folder keeps it.
    shortcuts::create_shortcuts(*links, "Other", "/x", false, true);
    shortcuts::remove_shortcuts(*links, "My: Game");
    EXPECT_FALSE(fs::exists(desktop));
    EXPECT_FALSE(fs::exists(*start));
    EXPECT_TRUE(fs::exists(start->parent_path()));
    // Other was the last entry in the folder, so removing it takes the folder along.
    shortcuts::remove_shortcuts(*links, "Other");
    EXPECT_FALSE(fs::exists(start->parent_path()));
}

TEST(XdgLinks, DesktopFolderFromUserDirs)
{
    TestEnv env;
    // The folder's name comes from user-dirs.dirs with $HOME filled in, and Desktop is not used
    // beside it.
    TestEnv::write_file(env.home / ".config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    fs::create_directories(env.home / "Schreibtisch");
    auto links = platform::make_xdg_links();
    shortcuts::create_shortcuts(*links, "A", "/bin/a", true, false);
    EXPECT_TRUE(fs::exists(env.home / "Schreibtisch/A.desktop"));
    EXPECT_FALSE(fs::exists(env.home / "Desktop/A.desktop"));
}

TEST(XdgLinks, TargetWithALineFeedIsRefused)
{
    TestEnv env;
    auto links = platform::make_xdg_links();
    // The line feed would end the Exec line and turn the rest into a second key, so no desktop
    // file is written.
    shortcuts::create_shortcuts(*links, "A", "/bin/a\nExec=evil", true, true);
    EXPECT_FALSE(fs::exists(env.home / "Desktop/A.desktop"));
}

TEST(UninstallShortcut, XdgFileStartsTheLauncherWithTheEncodedLink)
{
    TestEnv env;
    auto links = platform::make_xdg_links();
    fs::path folder = env.root / "Games" / "Kid's Game";
    fs::create_directories(folder);
    fs::path launcher = env.root / "bin dir" / "vendelo";
    ::testing::internal::CaptureStderr();
    shortcuts::write_uninstall_shortcut(*links, launcher, "Kid's Game", "x --uninstall-self", folder);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    auto entry = parse_entry(folder / "Uninstall Kid's Game.desktop");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "Uninstall Kid's Game");
    EXPECT_EQ(entry->comment, "Uninstall Kid's Game");
    // This launcher path has no "%", so the file starts it directly, without the /bin/sh form seen
    // above. The "%20" sits in an argument and comes back whole once "%%" is undone.
    EXPECT_EQ(entry->exec,
        (std::vector<std::string> { launcher.string(), "vendelo://uninstall/x%20--uninstall-self" }));
    expect_valid_desktop_file(folder / "Uninstall Kid's Game.desktop");
}

TEST(UninstallShortcut, UnknownLauncherWritesNothingAndSaysNothing)
{
    TestEnv env;
    auto links = platform::make_xdg_links();
    ::testing::internal::CaptureStderr();
    shortcuts::write_uninstall_shortcut(*links, std::nullopt, "A", "a", env.root);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(env.root / "Uninstall A.desktop"));
}

TEST(PowerShellLinks, RunsTheScriptsAndLogsFailures)
{
    TestEnv env;
    auto links = platform::make_powershell_links(env.home / ".config");
    shortcuts::write_uninstall_shortcut(*links, fs::path("C:\\V\\vendelo.exe"), "N'ame", "a b", "C:\\G");
    shortcuts::remove_shortcuts(*links, "N'ame");
    auto calls = env.powershell_calls();
    ASSERT_EQ(calls.size(), 2u);
    // Element 3 of a recorded call is the script text. A single quote inside a PowerShell literal
    // is doubled, so N'ame appears as N''ame.
    EXPECT_EQ(calls[0][3],
        "$s=(New-Object -COM WScript.Shell).CreateShortcut('C:\\G\\Uninstall N''ame.lnk');\n"
        "$s.TargetPath='C:\\V\\vendelo.exe';\n"
        "$s.Arguments='vendelo://uninstall/a%20b';\n"
        "$s.IconLocation='C:\\V\\vendelo.exe,0';\n"
        "$s.Description='Uninstall N''ame';\n"
        "$s.Save()");
    EXPECT_EQ(calls[1][3].substr(0, 12), "$n='N''ame';");

    setenv("PS_EXIT", "2", 1);
    ::testing::internal::CaptureStderr();
    shortcuts::write_uninstall_shortcut(*links, fs::path("/v"), "A", "id.1", "/g");
    shortcuts::remove_shortcuts(*links, " B ");
    // This failure leaves no line: the expected text holds just the two from the calls above, with
    // the name " B " unaltered.
    shortcuts::create_shortcuts(*links, "C", "/c", true, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "write_uninstall_shortcut failed for id.1: script exited with status exit code: 2\n"
        "remove_shortcuts failed for  B : script exited with status exit code: 2\n");
}

TEST(PowerShellLinks, StartMenuPathFollowsAppData)
{
    TestEnv env;
    auto links = platform::make_powershell_links(env.home / ".config");
    EXPECT_EQ(shortcuts::start_menu_shortcut_path(*links, "A:b"),
        env.home / ".config/Microsoft/Windows/Start Menu/Programs/Quorvane/A b.lnk");
    auto unknown = platform::make_powershell_links(std::nullopt);
    EXPECT_EQ(shortcuts::start_menu_shortcut_path(*unknown, "A"), std::nullopt);
}
