// Launching: the folder's main program, argument lists and working folders that
// arrive exactly, and the opener and reveal hand-offs (recorder doubles on PATH).
#include "core/app.h"
#include "commands/command_table.h"
#include "commands/launch.h"
#include "library/launcher.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace vendelo::library {
namespace {

using test::TempEnv;
namespace fs = std::filesystem;

// The file is written first because resize_file needs an existing one. The size is in bytes, so 40
// << 20 stands for 40 MiB.
void make_file(const fs::path& path, std::uintmax_t size)
{
    TempEnv::write(path);
    fs::resize_file(path, size); // sparse: sizes without the bytes
}

// A program that writes its arguments (NUL-separated) and its working folder, each
// file whole under its name at once (written beside it, then renamed).
void make_recorder(const fs::path& path, const fs::path& out)
{
    // The path goes into the script between single quotes, so it must not contain one itself.
    std::string o = out.string();
    // The arguments are renamed into place before the folder is written, so once the .pwd file
    // exists the .args file is complete. The shell's printf turns \0 into a NUL after each
    // argument; with no arguments at all it still runs once and writes a single NUL, which reads
    // back as one empty argument.
    TempEnv::write(path, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + o + ".args.part' && mv '" + o + ".args.part' '" + o + ".args'\n"
                                                                                                                        "pwd > '"
            + o + ".pwd.part' && mv '" + o + ".pwd.part' '" + o + ".pwd'\n");
    ::chmod(path.c_str(), 0755);
}

// The programs run detached: wait for the file to appear, as long as even a
// loaded machine could take.
std::string wait_for_file(const fs::path& path)
{
    // A steady clock keeps the deadline right if the system time is changed. Past it the read is
    // tried anyway, and the caller's comparison decides.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TempEnv::read(path);
}

// Relies on a NUL after each argument, as the recorder writes it. The last NUL therefore adds no
// extra entry, while an empty argument is kept: "a b", NUL, NUL, "x", NUL gives "a b", "" and "x".
std::vector<std::string> split_nul(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TEST(MainExecutable, ChoosesByNameThenSize)
{
    TempEnv env;
    fs::path root = env.root() / "games";
    make_file(root / "Hollow Knight/hollow_knight.exe", 40 << 20);
    make_file(root / "Hollow Knight/UnityCrashHandler64.exe", 1 << 20);
    make_file(root / "Game/Game.exe", 5 << 20);
    make_file(root / "Game/Editor.exe", 50 << 20);
    make_file(root / "MyTitle/bin/a.exe", 2 << 20);
    make_file(root / "MyTitle/bin/b.exe", 3 << 20);
    make_file(root / "Upper/GAME.EXE", 1);
    // These have 10 bytes against the 1 byte of ok.exe below. If one of them were not passed over,
    // its size would win and the test would notice.
    for (const char* name : { "Setup.exe", "unins000.exe", "vc_redist.x64.exe", "GameConfig.exe", "game.exe.bak", ".exe",
             "_CommonRedist/x.exe", "DirectX/y.exe", "Support/z.exe", "1/2/3/4/5/deep.exe" })
        make_file(root / "Nothing" / name, 10);
    make_file(root / "Nothing/1/2/3/4/shallow.txt", 1);
    make_file(root / "Nothing/1/2/3/4/ok.exe", 1);

    struct Case {
        std::string path;
        std::string expected; // empty: none
    } cases[] = {
        { (root / "Hollow Knight").string(), (root / "Hollow Knight/hollow_knight.exe").string() },
        { (root / "Hollow Knight").string() + "/", (root / "Hollow Knight/hollow_knight.exe").string() },
        { (root / "Game").string(), (root / "Game/Game.exe").string() },
        { (root / "MyTitle").string(), (root / "MyTitle/bin/b.exe").string() },
        { (root / "Upper").string(), (root / "Upper/GAME.EXE").string() },
        { (root / "Nothing").string(), (root / "Nothing/1/2/3/4/ok.exe").string() }, // depth 4 is searched, 5 is not
    };
    for (const auto& c : cases) {
        auto program = choose_program(c.path);
        ASSERT_TRUE(program.ok()) << c.path << ": " << program.error().message();
        EXPECT_EQ(program.value(), c.expected) << c.path;
    }
    // With the one eligible program gone, the files that remain must give an error and not a
    // second-best choice.
    fs::remove(root / "Nothing/1/2/3/4/ok.exe");
    auto none = choose_program((root / "Nothing").string());
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message(), "no executable found in folder " + (root / "Nothing").string());
    // a path that is no folder is the program itself
    EXPECT_EQ(choose_program("/no/such/file.exe").value(), "/no/such/file.exe");
}

// The name "!!!" has no letter or digit to match a program name with, so the size alone must
// decide.
TEST(MainExecutable, EmptyFolderKeyRanksBySize)
{
    TempEnv env;
    fs::path folder = env.root() / "!!!";
    make_file(folder / "small.exe", 1);
    make_file(folder / "large.exe", 100);
    EXPECT_EQ(choose_program(folder.string()).value(), (folder / "large.exe").string());
}

TEST(Launch, ArgumentsAndWorkingFolderArriveExactly)
{
    TempEnv env;
    fs::path out = env.root() / "record";
    fs::path program = env.root() / "My Game" / "Game.exe";
    make_recorder(program, out);
    auto runner = platform::make_process_runner();
    // The library's function needs its qualifier here, because the lambda's own name hides it.
    auto launch = [&](const LaunchArgs& args) { return library::launch(*runner, args); };
    // The path is the folder, so the program is chosen from it. A shell would split, expand or
    // drop these arguments; they must arrive as they are, the empty one included.
    LaunchArgs args { (env.root() / "My Game").string(), { "a b", "", "x\"y", "$HOME", "&|;" }, std::nullopt };
    ASSERT_TRUE(launch(args).ok());
    EXPECT_EQ(split_nul(wait_for_file(fs::path(out.string() + ".args"))), args.args);
    // With no working folder given, the program runs in the folder it lies in. The newline comes
    // from pwd.
    EXPECT_EQ(wait_for_file(fs::path(out.string() + ".pwd")), (env.root() / "My Game").string() + "\n");

    // The first run's file must go, or the wait below would return at once with the old folder.
    fs::remove(fs::path(out.string() + ".pwd"));
    args.path = program.string();
    args.args = {};
    args.working_dir = env.root().string();
    ASSERT_TRUE(launch(args).ok());
    EXPECT_EQ(wait_for_file(fs::path(out.string() + ".pwd")), env.root().string() + "\n");

    args.working_dir = (env.root() / "missing").string();
    auto bad_dir = launch(args);
    ASSERT_FALSE(bad_dir.ok());
    // The message names the program even though it is the working folder that does not exist.
    EXPECT_EQ(bad_dir.error().message(), "failed to launch " + program.string() + ": No such file or directory");

    auto missing = launch(LaunchArgs { "/no/such/program", {}, std::nullopt });
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "failed to launch /no/such/program: No such file or directory");
}

// args may be left out but not be null, path is required, unknown members are ignored and a
// repeated path is refused.
TEST(LaunchArgsJson, Shape)
{
    auto read = [](const char* text) { return read_json<LaunchArgs>(parse_json_keeping_duplicates(text).value()); };
    auto full = read(R"({"path":"/p","args":["-x","y z"],"workingDir":null,"other":1})");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->args, (std::vector<std::string> { "-x", "y z" }));
    EXPECT_FALSE(full->working_dir);
    EXPECT_TRUE(read(R"({"path":"/p"})").ok());
    EXPECT_FALSE(read(R"({"path":"/p","args":null})").ok());
    EXPECT_FALSE(read(R"({"args":[]})").ok());
    EXPECT_FALSE(read(R"({"path":"/p","path":"/q"})").ok());
}

// The opener is the real desktop one, but PATH leads it to a recorder named xdg-open, so the tests
// see what would have been opened. env stands first because app is built from its root.
class HandOffs : public testing::Test {
protected:
    HandOffs()
        : app(platform::Services { .folders = { env.root() / "localappdata", {} }, .opener = platform::make_desktop_opener() })
    {
        register_launch_commands(table);
        fs::path bin = env.root() / "bin";
        make_recorder(bin / "xdg-open", env.root() / "xdg");
        // The recorder's folder comes first so that its xdg-open is the one found. The system
        // folders stay because the scripts need mv.
        env.set("PATH", bin.string() + ":/usr/bin:/bin");
    }

    // The answer must come before dispatch returns; without one the call counts as failed with "no
    // answer".
    Result<Json> call(const std::string& name, const std::string& args)
    {
        std::optional<Result<Json>> answer;
        table.dispatch(app, "main", name, parse_json_keeping_duplicates(args).value(), [&](Result<Json> r) { answer.emplace(std::move(r)); });
        return answer ? std::move(*answer) : Result<Json>(Error("no answer"));
    }

    // What xdg-open was given, once the recorder has ended: its last file is the folder, and
    // a recorder still writing when the test ends would write into a folder being removed.
    std::vector<std::string> opened()
    {
        wait_for_file(env.root() / "xdg.pwd");
        return split_nul(wait_for_file(env.root() / "xdg.args"));
    }

    TempEnv env;
    App app;
    CommandTable table;
};

TEST_F(HandOffs, OpenUrlOnlyHttpAndHttps)
{
    for (const char* refused : { "file:///etc/passwd", "notepad", "javascript:x", "https://", "http://a b", "ftp://x", "" }) {
        auto r = call("open_url", std::string(R"({"url":)") + Json(refused).dump() + "}");
        EXPECT_FALSE(r.ok()) << refused;
    }
    // Has to come before the accepted address below, which creates this very file.
    EXPECT_FALSE(fs::exists(env.root() / "xdg.args")) << "nothing was started";
    // The scheme is matched without regard to case, and the address is handed on unchanged, with
    // its capitals, & and | intact.
    ASSERT_TRUE(call("open_url", R"({"url":"HTTPS://example.test/?a=1&b=2|x"})").ok());
    EXPECT_EQ(opened(), (std::vector<std::string> { "HTTPS://example.test/?a=1&b=2|x" }));
}

TEST_F(HandOffs, OpenEulaUsesTheSiteSetting)
{
    // Set after the app was built, so the command must look it up when it runs. The slash at the
    // end must not be doubled in the address that is opened.
    env.set("VENDELO_SITE_URL", "https://site.test/");
    ASSERT_TRUE(call("open_eula", "{}").ok());
    EXPECT_EQ(opened(), (std::vector<std::string> { "https://site.test/legal/eula" }));
}

TEST_F(HandOffs, ShowInFolderAsksTheFileManagerThenFallsBack)
{
    fs::path bin = env.root() / "bin";
    // a file manager service that is not there: gdbus fails, the folder is opened instead
    std::string record = (env.root() / "gdbus.args").string();
    TempEnv::write(bin / "gdbus", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record + ".part' && mv '" + record + ".part' '" + record + "'\nexit 1\n");
    ::chmod((bin / "gdbus").c_str(), 0755);
    // The space, the apostrophe and the # each need escaping in a file URI; the apostrophe would
    // also end the quoted text in the gdbus argument.
    fs::path file = env.root() / "dir with space" / "it's #1.txt";
    TempEnv::write(file);
    ASSERT_TRUE(call("show_in_folder", R"({"path":)" + Json(file.string()).dump() + "}").ok());
    auto gdbus = split_nul(wait_for_file(env.root() / "gdbus.args"));
    // Guards the index below: with fewer than two arguments the unsigned subtraction would wrap
    // around.
    ASSERT_GE(gdbus.size(), 2u);
    // The list of URIs is the last argument but one. In it the space becomes %20, the apostrophe
    // %27 and the # %23.
    EXPECT_EQ(gdbus[gdbus.size() - 2], "['file://" + env.root().string() + "/dir%20with%20space/it%27s%20%231.txt']");
    // The fallback opens the folder that holds the file, as a plain path without escapes.
    EXPECT_EQ(opened(), (std::vector<std::string> { (env.root() / "dir with space").string() }));
}

} // namespace
} // namespace vendelo::library
