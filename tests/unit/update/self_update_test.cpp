// The self-update against the local test cloud, on an executable in a temporary folder
// (never the test binary): the checks before anything runs, the swap and its failures,
// the start of the new program and the hand-over of the single-instance name.
#include "update/self_update.h"

#include "cloud_settings.h"
#include "support/fake_cloud/fake_cloud.h"
#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

namespace vendelo::update {
namespace {

using testing::settings_for;

namespace fs = std::filesystem;

// Gives the digest as lower-case hex, so a test can name in the manifest the very bytes it serves.
// The mismatch test also compares the "got" part of the error with this form.
std::string sha256_hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    // EVP_Digest fills this in with the number of bytes written, 32 for SHA-256, so the loop reads
    // only that part of the larger buffer and gives 64 characters.
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: the byte 0x3f gives "3" and then "f".
        out += "0123456789abcdef"[digest[i] >> 4];
        out += "0123456789abcdef"[digest[i] & 15];
    }
    return out;
}

// A file that cannot be opened reads as an empty text, because the failed stream yields no
// characters. wait_for_run polls on that while the marker does not exist yet.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes, fs::perms mode)
{
    // The unnamed stream is destroyed at the end of this statement, so the bytes are written out
    // and the file is closed before its mode is set.
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

std::string upper(std::string s)
{
    // std::toupper is undefined for negative values, hence the step through unsigned char.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// What happened, in order: "release", "spawn <program> <argument count>", "reclaim", "exit <code>".
struct Journal {
    // Guards lines: an update may run on a thread of its own, as in
    // ASecondCallWhileOneRunsIsRefused, while the test's thread starts another.
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(std::string line)
    {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    // Hands out a copy made under the lock, so the caller compares a snapshot that a later add()
    // cannot change.
    std::vector<std::string> all()
    {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// Answers each window call with success and no effect, apart from the exit and the two steps on
// the single-instance name. Those three go into the same journal that RecordingRunner writes to,
// which is what makes their order relative to a start checkable.
class RecordingWindows final : public WindowHost {
public:
    explicit RecordingWindows(Journal& journal) : m_journal(journal) {}
    bool is_open(std::string_view) override { return true; }
    Status open_window(const WindowSpec&) override { return {}; }
    Status show(std::string_view) override { return {}; }
    Status focus(std::string_view) override { return {}; }
    Result<WindowSize> inner_size_physical(std::string_view) override { return WindowSize {}; }
    Status set_inner_size_physical(std::string_view, WindowSize) override { return {}; }
    void request_exit(int code) override { m_journal.add("exit " + std::to_string(code)); }
    void release_single_instance() override { m_journal.add("release"); }
    void reclaim_single_instance() override { m_journal.add("reclaim"); }

private:
    Journal& m_journal;
};

// Records each start; starts it for real unless told to fail.
class RecordingRunner final : public platform::ProcessRunner {
public:
    explicit RecordingRunner(Journal& journal) : m_journal(journal) {}
    Result<int> spawn_detached(const platform::SpawnOptions& options) override
    {
        // Written before `fail` is looked at, so a refused start shows up as well. The ending " in
        // a folder" appears only when a working folder was given; the expected lines lack it, so
        // they also check that the new program is started without one.
        m_journal.add("spawn " + options.program + " " + std::to_string(options.args.size()) + (options.working_dir ? " in a folder" : ""));
        if (fail)
            return Error("Exec format error");
        return platform::spawn_detached(options);
    }
    // Set by a test before the update runs. The start is then refused without a process being
    // created.
    bool fail = false;

private:
    Journal& m_journal;
};

// Keeps the names of events and drops what they carry, since the test only asks whether any event
// was sent.
class RecordedEvents final : public EventSink {
public:
    void emit(std::string_view name, const Json&) override
    {
        std::lock_guard lock(m_mutex);
        names.emplace_back(name);
    }
    std::mutex m_mutex;
    std::vector<std::string> names;
};

// A shell script of at least `size` bytes that writes "ran" into `marker` when started.
std::string new_build(const fs::path& marker, std::size_t size = 4096)
{
    // The single quotes keep spaces in the marker's path from splitting it into several words.
    std::string script = "#!/bin/sh\necho ran > '" + marker.string() + "'\n";
    script.push_back('#');
    // Fills a comment line so that the script comes to exactly `size` bytes, the last being the
    // newline. With 62 bytes so far and a size of 1024, it adds 961 and the newline makes 1024.
    // The comparison comes first because the subtraction is unsigned and would wrap round to a
    // huge count when the script is already long enough.
    script.append(size > script.size() + 1 ? size - script.size() - 1 : 0, 'x');
    script.push_back('\n');
    return script;
}

// The marker's text once the started build has written it (or after 20 s). A test that
// starts the new build waits for it, so the build never writes into a folder being removed.
std::string wait_for_run(const fs::path& marker)
{
    // Waits for text and not for the file to exist: the shell creates the marker for the
    // redirection before echo has written into it.
    for (int i = 0; i < 2000 && read_file(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(marker);
}

// Gives each test its own temporary folder with a small script as the installed program, its own
// test cloud, and an App wired to the recording window host, runner and event sink. A test
// publishes a build, calls run(), then looks at the files beside the executable and at the
// journal.
struct SelfUpdate : ::testing::Test {
    SelfUpdate()
    {
        // mkdtemp replaces the X's in place, so it needs a writable buffer and not a literal.
        std::string pattern = (fs::temp_directory_path() / "vendelo-update-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        fs::create_directories(root / "bin");
        exe = root / "bin" / "vendelo";
        write_file(exe, old_bytes, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        platform::Services services;
        services.folders.local_app_data = root / "data";
        services.processes = runner;
        app = std::make_unique<App>(std::move(services));
        app->set_executable_path(exe);
        app->set_window_host(&windows);
        app->set_event_sink(events);
    }
    ~SelfUpdate() override
    {
        // The App was given a bare pointer to `windows`, a member of this fixture, so it is taken
        // back before the members are destroyed.
        app->set_window_host(nullptr);
        std::error_code ignored;
        // The overload with an error code does not throw for a file system error; an exception
        // leaving a destructor would end the whole test run.
        fs::remove_all(root, ignored);
    }

    // Serves `bytes` as the new build and names it in latest.json with `sha256`.
    std::string publish(const std::string& bytes, const std::optional<std::string>& sha256, std::string path = "/vendelo/releases/next")
    {
        cloud.store().set_document(path, bytes);
        return publish_manifest(cloud.store_url() + path, sha256);
    }
    // Accepts any address, also one that serves nothing or lies on another host, where publish()
    // puts a build there first. Without a digest the key is left out altogether, while an empty
    // text is written as an empty sha256: two different inputs for the refusal test.
    std::string publish_manifest(const std::string& url, const std::optional<std::string>& sha256)
    {
        Json manifest = { { "version", "0.1.12" }, { "url", url } };
        if (sha256)
            manifest["sha256"] = *sha256;
        cloud.store().set_document("/vendelo/latest.json", manifest.dump());
        return url;
    }

    // Runs the update against the fixture's cloud. Tests pass changed steps to make a single one
    // of them fail while the others stay real.
    Status run(const SwapSteps& steps = real_swap_steps()) { return download_and_install_update(*app, client, steps); }
    // Appends to the full name instead of replacing an extension: bin/vendelo gives
    // bin/vendelo.new, in the same folder.
    fs::path beside(const char* suffix) const { return exe.string() + suffix; }

    fs::path root, exe;
    const std::string old_bytes = "#!/bin/sh\necho old\n";
    // Declared before `client`, whose initializer asks it for its address; members are initialized
    // in the order of declaration.
    test::FakeCloud cloud;
    store::StoreClient client { settings_for(cloud.store_url()) };
    // Stands before `windows` and `runner`, which keep references to it, and so is destroyed after
    // `windows`.
    Journal journal;
    RecordingWindows windows { journal };
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>(journal);
    std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
    // Last, so it is destroyed first, while the window host and the journal it can reach still
    // exist.
    std::unique_ptr<App> app;
};

TEST_F(SelfUpdate, SwapsStartsTheNewProgramAfterReleasingTheNameAndExits)
{
    fs::path marker = root / "ran";
    std::string bytes = new_build(marker);
    publish(bytes, upper(sha256_hex(bytes))); // the digest's letter case does not matter

    auto status = run();
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_EQ(read_file(exe), bytes);
    EXPECT_EQ(read_file(beside(".old")), old_bytes);
    EXPECT_FALSE(fs::exists(beside(".new")));
    EXPECT_NE(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::none);
    // The name has to be free before the new program starts, or that program would find the old
    // one still holding it. The 0 after the path is the number of arguments, and the exit comes
    // only after the start has succeeded.
    EXPECT_EQ(journal.all(), (std::vector<std::string> { "release", "spawn " + exe.string() + " 0", "exit 0" }));
    // The new program really ran: it was made executable before it was started.
    EXPECT_EQ(wait_for_run(marker), "ran\n");
    EXPECT_TRUE(events->names.empty()); // no "download-progress" from the self-update
}

TEST_F(SelfUpdate, RefusesWhatItCouldNotCheckBeforeDownloadingAnything)
{
    std::string bytes = new_build(root / "ran");
    struct Case {
        std::optional<std::string> sha256;
        std::string url;
        std::string error;
    };
    // The ftp row shows that a loopback host does not excuse another scheme. In the last row the
    // text before the @ is user information, so the real host is example.com although the address
    // begins like a loopback one.
    const Case cases[] = {
        { std::nullopt, cloud.store_url() + "/vendelo/releases/next", "the update manifest gives no sha256, so the new build cannot be checked" },
        { "", cloud.store_url() + "/vendelo/releases/next", "the update manifest gives no sha256, so the new build cannot be checked" },
        { sha256_hex(bytes), "http://example.com/vendelo", "the new build's address is neither https nor loopback: http://example.com/vendelo" },
        { sha256_hex(bytes), "ftp://127.0.0.1/vendelo", "the new build's address is neither https nor loopback: ftp://127.0.0.1/vendelo" },
        { sha256_hex(bytes), "http://127.0.0.1@example.com/vendelo",
            "the new build's address is neither https nor loopback: http://127.0.0.1@example.com/vendelo" },
    };
    // A good build is served all through the loop, so the empty request list at the end means that
    // it was not asked for, not that it was missing.
    cloud.store().set_document("/vendelo/releases/next", bytes);
    for (const auto& c : cases) {
        publish_manifest(c.url, c.sha256);
        auto status = run();
        ASSERT_FALSE(status.ok()) << c.url;
        EXPECT_EQ(status.error().message(), c.error);
    }
    EXPECT_TRUE(cloud.store().requests("/vendelo/releases/next").empty());
    EXPECT_EQ(read_file(exe), old_bytes);
    EXPECT_TRUE(journal.all().empty());

    // A manifest that is not there gets a message of its own, without the HTTP status that a
    // missing build reports.
    cloud.store().inject_route("/vendelo/latest.json", test::ObjectFault::reply(404));
    auto unpublished = run();
    ASSERT_FALSE(unpublished.ok());
    EXPECT_EQ(unpublished.error().message(), "update manifest unavailable");
}

// 127.1 reaches the test cloud, but the rule counts it as another host: in each case a
// correct build waits there, so only the rule stops it from running.
TEST_F(SelfUpdate, NothingRunsThatCameInTheClearFromAnotherHost)
{
    const std::string elsewhere = "http://127.1:" + std::to_string(cloud.store().port());
    std::string bytes = new_build(root / "ran");
    cloud.store().set_document("/vendelo/releases/next", bytes);

    struct Case {
        const char* what;
        std::string bucket;
        std::optional<std::string> manifest_redirect; // latest.json redirects there
        std::string build_url;                        // the manifest's url
        std::string unsent;                           // the request refused
    };
    const std::string redirecting = cloud.store_url() + "/vendelo/releases/redirect";
    // Where a redirect is refused, the error names the address that sent the redirect and not its
    // target, so `unsent` is the first address in those two rows.
    const Case cases[] = {
        { "bucket on a non-loopback http name", elsewhere, std::nullopt, cloud.store_url() + "/vendelo/releases/next",
            elsewhere + "/vendelo/latest.json" },
        { "manifest redirected", cloud.store_url(), elsewhere + "/vendelo/latest.json", cloud.store_url() + "/vendelo/releases/next",
            cloud.store_url() + "/vendelo/latest.json" },
        { "build redirected", cloud.store_url(), std::nullopt, redirecting, redirecting },
    };
    for (const auto& c : cases) {
        publish_manifest(c.build_url, sha256_hex(bytes));
        if (c.manifest_redirect)
            cloud.store().inject_route("/vendelo/latest.json", test::ObjectFault::redirect(*c.manifest_redirect));
        cloud.store().inject_route("/vendelo/releases/redirect", test::ObjectFault::redirect(elsewhere + "/vendelo/releases/next"), -1);
        store::StoreClient from(settings_for(c.bucket));
        auto status = download_and_install_update(*app, from, real_swap_steps());
        ASSERT_FALSE(status.ok()) << c.what;
        EXPECT_EQ(status.error().message(), "error sending request for url (" + c.unsent + ")") << c.what;
        // The other spelling leads to this same test cloud, so a followed redirect would show up
        // in this list.
        EXPECT_EQ(cloud.store().requests("/vendelo/releases/next").size(), 0u) << c.what;
        // Takes away the injected redirects, or the one on latest.json could reach into the next
        // case, which needs the manifest served normally.
        cloud.store().clear_faults();
    }
    EXPECT_EQ(read_file(exe), old_bytes);
    EXPECT_FALSE(fs::exists(beside(".new")));
    EXPECT_FALSE(fs::exists(beside(".part")));
    EXPECT_TRUE(journal.all().empty());
}

TEST_F(SelfUpdate, ABuildThatIsTooSmallMissingOrNotTheOneNamedIsNeverSwappedIn)
{
    fs::path marker = root / "ran";
    // One byte below the smallest size accepted. The digest published with it is correct, so only
    // the size can be the reason for the refusal.
    std::string tiny = new_build(marker, 1023);
    ASSERT_EQ(tiny.size(), 1023u);
    publish(tiny, sha256_hex(tiny));
    auto small = run();
    ASSERT_FALSE(small.ok());
    EXPECT_EQ(small.error().message(), "downloaded update is implausibly small");
    EXPECT_FALSE(fs::exists(beside(".new")));

    // The digest has the right form, so the update gets past the manifest checks and fails on the
    // download, where nothing is served.
    std::string url = publish_manifest(cloud.store_url() + "/vendelo/releases/missing", std::string(64, 'a'));
    auto missing = run();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "HTTP status client error (404 Not Found) for url (" + url + ")");
    EXPECT_FALSE(fs::exists(beside(".new")));

    std::string smallest = new_build(marker, 1024);
    ASSERT_EQ(smallest.size(), 1024u);
    // The capital F shows that the error repeats the expected digest as the manifest wrote it,
    // while the computed one is in lower case.
    std::string wrong = std::string(63, '0') + "F";
    publish(smallest, wrong);
    auto mismatch = run();
    ASSERT_FALSE(mismatch.ok());
    EXPECT_EQ(mismatch.error().message(), "update integrity check failed (expected " + wrong + ", got " + sha256_hex(smallest) + ")");
    EXPECT_FALSE(fs::exists(beside(".new")));

    // Checked once for all three refusals: no archive was made, nothing was started and the name
    // was not released.
    EXPECT_EQ(read_file(exe), old_bytes);
    EXPECT_FALSE(fs::exists(beside(".old")));
    EXPECT_TRUE(journal.all().empty());

    publish(smallest, sha256_hex(smallest)); // 1024 bytes pass
    auto passed = run();
    ASSERT_TRUE(passed.ok()) << passed.error().message();
    EXPECT_EQ(read_file(exe), smallest);
    EXPECT_EQ(wait_for_run(marker), "ran\n");
}

TEST_F(SelfUpdate, AFailedSwapLeavesTheOldProgramInPlace)
{
    std::string bytes = new_build(root / "ran");
    publish(bytes, sha256_hex(bytes));
    // Fits both the link and the rename step, as each takes two paths and returns a Status.
    auto refuse = [](const fs::path&, const fs::path&) -> Status { return Error("Permission denied"); };
    auto real = real_swap_steps();

    // Neither a link nor a rename to N.old: nothing changes.
    SwapSteps no_archive { refuse, refuse, {} };
    auto archive = run(no_archive);
    ASSERT_FALSE(archive.ok());
    EXPECT_EQ(archive.error().message(), "swap (archive old): Permission denied");
    EXPECT_EQ(read_file(exe), old_bytes);
    EXPECT_FALSE(fs::exists(beside(".old")));
    EXPECT_FALSE(fs::exists(beside(".new")));

    // Archived (by link, or by rename when no link can be made), then the new build cannot
    // be put in place: the old program is back under its name and the new build is gone.
    for (bool can_link : { true, false }) {
        // The free-space step stays empty here, and the update still goes on to the swap.
        SwapSteps no_install;
        no_install.hard_link = can_link ? real.hard_link : refuse;
        // Fails only the move of the new build. Other renames stay real, including the one that
        // archives the old program when no link can be made, so there is something to put back.
        no_install.rename = [&](const fs::path& from, const fs::path& to) -> Status {
            if (from == beside(".new"))
                return Error("Read-only file system");
            return real.rename(from, to);
        };
        auto install = run(no_install);
        ASSERT_FALSE(install.ok());
        EXPECT_EQ(install.error().message(), "swap (install new): Read-only file system");
        EXPECT_EQ(read_file(exe), old_bytes) << can_link;
        EXPECT_FALSE(fs::exists(beside(".new"))) << can_link;
    }
    EXPECT_TRUE(journal.all().empty());
}

// A build larger than the free space is refused before it takes any: before the first
// byte when its size is known, before it is written when only its body tells. A disk
// that fills up while the build is written loses it again. The executable stays whole.
TEST_F(SelfUpdate, ABuildThatDoesNotFitLeavesTheDiskAsItWas)
{
    const std::string path = "/vendelo/releases/next";
    fs::path marker = root / "ran";
    // 65536 bytes. The measured space below is one byte less, which gives the two numbers in the
    // expected error.
    const std::string bytes = new_build(marker, 64 * 1024);
    publish(bytes, sha256_hex(bytes), path);
    // Counts downloads only: the log for this path also holds the HEAD requests that ask for the
    // size.
    auto gets = [&] {
        std::size_t n = 0;
        for (const auto& request : cloud.store().requests(path))
            n += request.method == "GET";
        return n;
    };
    for (bool size_known : { true, false }) {
        SCOPED_TRACE(size_known ? "size known" : "size unknown");
        // Without a size from HEAD (a 405 says 0 bytes) only the plain download remains.
        if (!size_known)
            cloud.store().inject_route(path, test::ObjectFault::reply(405), 1);
        std::vector<fs::path> measured;
        SwapSteps steps = real_swap_steps();
        steps.free_space = [&](const fs::path& folder) -> Result<std::uint64_t> {
            measured.push_back(folder);
            return bytes.size() - 1;
        };
        // The log grows over both rounds and both runs in each, so the check compares with the
        // count taken just before the run.
        const std::size_t gets_before = gets();
        auto refused = run(steps);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message(), "not enough disk space: the download needs 65536 more bytes, 65535 bytes are free");
        ASSERT_FALSE(measured.empty());
        // Space is measured in the executable's folder, where the .new and .part files are
        // written.
        EXPECT_EQ(measured.front(), exe.parent_path());
        EXPECT_EQ(gets(), gets_before + (size_known ? 0 : 1));
        for (const char* leftover : { ".new", ".part", ".part.state", ".old" })
            EXPECT_FALSE(fs::exists(beside(leftover))) << leftover;

        // Writes that stop halfway, as on a disk that fills up.
        if (!size_known)
            cloud.store().inject_route(path, test::ObjectFault::reply(405), 1);
        Status cut;
        {
            // The limit is a quarter of the build's size, so writing fails partway. The block ends
            // it before the checks below.
            test::FileSizeLimit limit(16 * 1024);
            cut = run();
        }
        ASSERT_FALSE(cut.ok());
        EXPECT_EQ(cut.error().message(), "cannot write " + beside(".new").string());
        EXPECT_FALSE(fs::exists(beside(".new")));
        EXPECT_EQ(read_file(exe), old_bytes);
        EXPECT_TRUE(journal.all().empty());
        // The cut-off run may leave these two behind. Unless they go, the next round would find
        // them in its check for leftovers; removing a file that does not exist is no error.
        fs::remove(beside(".part"));
        fs::remove(beside(".part.state"));
    }

    // Exactly what is free is enough.
    SwapSteps steps = real_swap_steps();
    // 65536 bytes free for a build of 65536: equal counts as enough.
    steps.free_space = [&](const fs::path&) -> Result<std::uint64_t> { return bytes.size(); };
    auto fits = run(steps);
    ASSERT_TRUE(fits.ok()) << fits.error().message();
    EXPECT_EQ(read_file(exe), bytes);
    EXPECT_EQ(wait_for_run(marker), "ran\n");
}

TEST_F(SelfUpdate, WhenTheNewProgramCannotStartTheOldOneIsPutBack)
{
    std::string bytes = new_build(root / "ran");
    publish(bytes, sha256_hex(bytes));
    // The download and the swap succeed here; only the start fails, so the swap has to be undone.
    runner->fail = true;
    auto status = run();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "Exec format error");
    EXPECT_EQ(read_file(exe), old_bytes);
    // There is no exit line: the old program goes on running and takes back the name it had
    // released for the start.
    EXPECT_EQ(journal.all(), (std::vector<std::string> { "release", "spawn " + exe.string() + " 0", "reclaim" }));
}

TEST_F(SelfUpdate, WithoutAKnownExecutableNothingIsDownloaded)
{
    std::string bytes = new_build(root / "ran");
    publish(bytes, sha256_hex(bytes));
    app->set_executable_path(std::nullopt);
    auto unknown = run();
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message(), "cannot determine the running executable");
    // A bare file name has an empty parent path, so there is no folder in which to put the new
    // build. This gets an error different from that of an unknown path.
    app->set_executable_path(fs::path("vendelo"));
    auto no_folder = run();
    ASSERT_FALSE(no_folder.ok());
    EXPECT_EQ(no_folder.error().message(), "cannot resolve exe directory");
    EXPECT_TRUE(cloud.store().requests("/vendelo/releases/next").empty());
}

TEST_F(SelfUpdate, ASecondCallWhileOneRunsIsRefused)
{
    std::string bytes = new_build(root / "ran");
    publish(bytes, sha256_hex(bytes));
    // Holds the first update at its manifest request, so that the second call surely comes while
    // the first is under way.
    cloud.store().inject_route("/vendelo/latest.json", test::ObjectFault::stall());
    auto first = std::async(std::launch::async, [&] { return run(); });
    // Waits until the server has the request. If the second call went ahead earlier, it could be
    // the one that starts and the first the one refused.
    for (int i = 0; i < 2000 && cloud.store().stalled_now() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(cloud.store().stalled_now(), 1u);
    auto second = run();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message(), "an update is already being installed");
    cloud.store().release_stalls();
    // get() also waits for the thread to finish, so the first update has ended before the next run
    // begins.
    EXPECT_FALSE(first.get().ok()); // its manifest request was cut off
    // The first update ended in an error, so this shows that failure, too, lifts the block on
    // further updates.
    auto again = run();             // and the way is free again
    ASSERT_TRUE(again.ok()) << again.error().message();
    EXPECT_EQ(wait_for_run(root / "ran"), "ran\n");
}

} // namespace
} // namespace vendelo::update
