// The resumable download engine and its chunk workers against the test cloud's
// private objects and their faults. Waits between tries are recorded, not slept.
#include "store/digest.h"
#include "store/engine.h"
#include "store/part_state.h"
#include "store_fixture.h"
#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vendelo::store {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::ObjectFault;
using testing::StoreWorld;

constexpr std::uint64_t MiB = 1024 * 1024;

// How a download ended, as one text: "completed", the cancel (by its kind) or the error.
const std::string completed = "completed";
const std::string cancelled = "cancelled, by kind";
std::string ending(const Status& status)
{
    if (status.ok())
        return completed;
    if (status.error().kind() == ErrorKind::cancelled)
        return status.error().message() == "cancelled" ? cancelled : "cancelled: " + status.error().message();
    return status.error().message();
}

// One object of the cloud and the files of its download.
struct Download {
    Download(StoreWorld& w, std::uint64_t object_size, std::uint64_t chunk = CHUNK_SIZE, std::string object_key = "vendelo/packages/p.vdpkg")
        : world(w), key(std::move(object_key)), size(object_size), chunk_size(chunk)
    {
        sha = world.cloud.store().add_object(key, size, 42);
        world.sign_in("at-engine");
        fs::create_directories(world.downloads());
    }

    DownloadJob job(bool with_app = true, bool with_presign = true)
    {
        auto presigned = presign_url(*world.client, key, "at-engine");
        EXPECT_TRUE(presigned.ok());
        DownloadJob out;
        out.app = with_app ? &world.app : nullptr;
        out.id = "p";
        out.url = presigned.value().url;
        if (with_presign)
            out.presign = PresignContext { key, "at-engine" };
        out.part_path = part;
        out.state_path = state;
        out.total = size;
        out.cancel = cancel;
        out.chunk_size = chunk_size;
        return out;
    }

    // Every completed run checks the digest taken while writing against the file's.
    std::string run(bool with_app = true, bool with_presign = true)
    {
        std::string digest;
        auto outcome = ending(download_resumable(*world.client, job(with_app, with_presign), &digest));
        if (outcome == completed) {
            EXPECT_EQ(digest, hash_file_blocking(part).value());
        }
        return outcome;
    }

    bool file_is_right() const
    {
        auto digest = hash_file_blocking(part);
        return digest.ok() && digest.value() == sha;
    }

    // The Range headers of the object requests, in the order they arrived.
    std::vector<std::string> ranges() const
    {
        std::vector<std::string> out;
        for (const auto& request : world.cloud.store().object_requests())
            out.push_back(request.range.value_or("none"));
        return out;
    }
    std::size_t requests_for(std::uint64_t start) const
    {
        std::size_t n = 0;
        for (const auto& request : world.cloud.store().object_requests())
            n += request.range_start == start && request.range_end != 0;
        return n;
    }

    StoreWorld& world;
    std::string key;
    std::uint64_t size;
    std::uint64_t chunk_size;
    std::string sha;
    fs::path part = world.downloads() / "p.vdpkg.part";
    fs::path state = world.downloads() / "p.vdpkg.part.state";
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// A tmpfs of a few bytes mounted in a fresh temporary folder: a disk that fills up.
// Mounting needs root; `why_not` says what stood in the way.
class SmallFileSystem {
public:
    explicit SmallFileSystem(std::uint64_t bytes)
    {
        if (::geteuid() != 0) {
            why_not = "mounting a tmpfs needs root";
            return;
        }
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", m_folder.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            why_not = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        if (why_not.empty())
            ::umount2(m_folder.path().c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    const fs::path& path() const { return m_folder.path(); }
    std::uint64_t free_bytes() const
    {
        struct statvfs info {};
        EXPECT_EQ(::statvfs(path().c_str(), &info), 0);
        return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    }

    std::string why_not;

private:
    testing::TempFolder m_folder;
};

std::string range(std::uint64_t start, std::uint64_t end) { return "bytes=" + std::to_string(start) + "-" + std::to_string(end); }

TEST(ChunkPlan, EightMebibyteRanges)
{
    struct Case {
        std::uint64_t total;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
    };
    const Case cases[] = {
        { 0, {} },
        { 8 * MiB, { { 0, 8388607 } } },
        { 8 * MiB + 1, { { 0, 8388607 }, { 8388608, 8388608 } } },
        { 10 * MiB, { { 0, 8388607 }, { 8388608, 10485759 } } },
        { 20 * MiB, { { 0, 8388607 }, { 8388608, 16777215 }, { 16777216, 20971519 } } },
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        std::uint64_t index = 0;
        for (const auto& chunk : plan_chunks(c.total, CHUNK_SIZE)) {
            EXPECT_EQ(chunk.index, index++);
            got.emplace_back(chunk.start, chunk.end);
        }
        EXPECT_EQ(got, c.chunks) << c.total;
    }
}

TEST(PartState, ReadTolerantlyWrittenCompactly)
{
    testing::TempFolder temp;
    const fs::path path = temp.path() / "s";
    const std::pair<std::string, std::set<std::uint64_t>> cases[] = {
        { "[0,1,2,5]", { 0, 1, 2, 5 } },
        { " [2,1,1] \n", { 1, 2 } },
        { "[]", {} },
        { "{}", {} },
        { "[1.5]", {} },
        { "[-1]", {} },
        { "[1] x", {} },
        { "[\"1\"]", {} },
        { std::string("\x00\xff[1]", 5), {} },
    };
    for (const auto& [text, expected] : cases) {
        testing::write_file(path, text);
        EXPECT_EQ(load_part_state(path), expected) << text;
    }
    EXPECT_TRUE(load_part_state(temp.path() / "missing").empty());
    save_part_state(path, { 2, 0 });
    EXPECT_EQ(testing::read_file(path), "[0,2]");

    // Replaced by a new file, never rewritten in place: a second name of the old one
    // still reads the old state, and no temporary stays beside it.
    fs::create_hard_link(path, temp.path() / "old");
    save_part_state(path, { 0, 1, 2 });
    EXPECT_EQ(testing::read_file(path), "[0,1,2]");
    EXPECT_EQ(testing::read_file(temp.path() / "old"), "[0,2]");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "old", "s" }));
}

TEST(DownloadEngine, FreshDownloadProbesThenFetchesEveryChunk)
{
    StoreWorld world;
    Download download(world, 20 * MiB);
    ASSERT_EQ(download.run(), completed);
    EXPECT_TRUE(download.file_is_right());
    EXPECT_EQ(testing::read_file(download.state), "[0,1,2]");
    auto ranges = download.ranges();
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[0], "bytes=0-0");
    std::sort(ranges.begin() + 1, ranges.end());
    EXPECT_EQ(std::vector<std::string>(ranges.begin() + 1, ranges.end()),
        (std::vector<std::string> { range(0, 8388607), range(16777216, 20971519), range(8388608, 16777215) }));
    for (const auto& request : world.cloud.store().object_requests()) {
        EXPECT_EQ(request.authorization, std::nullopt); // the account's token never goes to the bucket
        EXPECT_EQ(request.user_agent, std::nullopt);
    }
    auto events = world.events->progress();
    ASSERT_FALSE(events.empty());
    for (const auto& event : events) {
        EXPECT_EQ(event["total"].get<std::uint64_t>(), 20 * MiB);
        EXPECT_FALSE(event["done"].get<bool>());
        EXPECT_LE(event["downloaded"].get<std::uint64_t>(), 20 * MiB);
    }
}

TEST(DownloadEngine, ResumeFetchesOnlyWhatTheStateFileLacks)
{
    StoreWorld world;
    Download download(world, 20 * MiB);
    // Chunk 1 is on disk from an earlier call.
    {
        std::string bytes(20 * MiB, '\0');
        std::string middle = world.cloud.store().object_bytes(download.key, 8 * MiB, 8 * MiB);
        bytes.replace(8 * MiB, 8 * MiB, middle);
        testing::write_file(download.part, bytes);
    }
    testing::write_file(download.state, "[1]");
    ASSERT_EQ(download.run(), completed);
    EXPECT_TRUE(download.file_is_right());
    auto ranges = download.ranges();
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string> { range(0, 8388607), range(16777216, 20971519) })); // no probe
    auto events = world.events->progress();
    ASSERT_FALSE(events.empty());
    EXPECT_GE(events.front()["downloaded"].get<std::uint64_t>(), 8 * MiB);
    EXPECT_EQ(testing::read_file(download.state), "[0,1,2]");

    // Everything recorded: nothing is asked for.
    std::size_t before = world.cloud.store().object_requests().size();
    ASSERT_EQ(download.run(), completed);
    EXPECT_EQ(world.cloud.store().object_requests().size(), before);

    // A state file that is not one starts over, probe included, writing over the old bytes.
    testing::write_file(download.state, "{garbage");
    testing::write_file(download.part, std::string(20 * MiB, 'x'));
    ASSERT_EQ(download.run(), completed);
    EXPECT_TRUE(download.file_is_right());
    EXPECT_EQ(world.cloud.store().object_requests()[before].range, std::optional<std::string>("bytes=0-0"));
}

TEST(DownloadEngine, NothingToFetch)
{
    StoreWorld world;
    Download download(world, 0);
    testing::write_file(download.part, "old bytes");
    ASSERT_EQ(download.run(), completed);
    EXPECT_EQ(fs::file_size(download.part), 0u);
    download.cancel->store(true);
    EXPECT_EQ(download.run(), cancelled);
    EXPECT_TRUE(world.cloud.store().object_requests().empty());
}

TEST(DownloadEngine, ServerThatIgnoresRangesIsReadAsOneStream)
{
    StoreWorld world;
    Download download(world, 1 * MiB);
    auto& store = world.cloud.store();
    store.inject_object(download.key, std::nullopt, ObjectFault::ignore_range(), 1);
    ASSERT_EQ(download.run(), completed);
    EXPECT_TRUE(download.file_is_right());
    EXPECT_EQ(store.object_requests().size(), 1u);
    EXPECT_FALSE(fs::exists(download.state));

    // Dripped, it reports progress at most once per interval.
    auto stamps = std::make_shared<std::vector<std::chrono::steady_clock::time_point>>();
    class Stamping final : public EventSink {
    public:
        explicit Stamping(std::shared_ptr<std::vector<std::chrono::steady_clock::time_point>> out) : m_out(std::move(out)) {}
        void emit(std::string_view, const Json&) override { m_out->push_back(std::chrono::steady_clock::now()); }

    private:
        std::shared_ptr<std::vector<std::chrono::steady_clock::time_point>> m_out;
    };
    world.app.set_event_sink(std::make_shared<Stamping>(stamps));
    fs::remove(download.part);
    store.inject_object(download.key, std::nullopt, ObjectFault::ignore_range().dripped(64 * 1024, milliseconds(20)), 1);
    ASSERT_EQ(download.run(), completed);
    EXPECT_TRUE(download.file_is_right());
    EXPECT_GE(stamps->size(), 1u);
    for (std::size_t i = 1; i < stamps->size(); ++i)
        EXPECT_GE((*stamps)[i] - (*stamps)[i - 1], milliseconds(100));
}

TEST(DownloadEngine, OneStreamMustBeTheWholeDownload)
{
    constexpr std::uint64_t size = 1 * MiB;
    struct Case {
        std::uint64_t total;
        std::string error;
    };
    const Case cases[] = {
        { size + 10, "reply shorter than the download's size (1048576 of 1048586 bytes)" },
        { size - 10, "reply longer than the download's size (1048566 bytes)" },
    };
    for (const auto& c : cases) {
        StoreWorld world;
        Download download(world, size);
        world.cloud.store().inject_object(download.key, std::nullopt, ObjectFault::ignore_range(), 1);
        auto job = download.job();
        job.total = c.total;
        EXPECT_EQ(ending(download_resumable(*world.client, job)), c.error);
        EXPECT_EQ(world.cloud.store().object_requests().size(), 1u); // never tried again
        EXPECT_FALSE(fs::exists(download.state));
        for (const auto& event : world.events->progress())
            EXPECT_LE(event["downloaded"].get<std::uint64_t>(), c.total);
    }

    // Cancelled while it streams.
    StoreWorld world;
    Download download(world, size);
    world.cloud.store().inject_object(download.key, std::nullopt, ObjectFault::ignore_range().dripped(1024, milliseconds(20)), 1);
    std::string outcome;
    std::thread runner([&] { outcome = download.run(); });
    ASSERT_TRUE(test::eventually([&] { return world.cloud.store().object_requests().size() == 1; }));
    download.cancel->store(true);
    runner.join();
    EXPECT_EQ(outcome, cancelled);
}

TEST(DownloadEngine, RangeProbeRefusalsAndExpiredAddresses)
{
    using W = std::vector<milliseconds>;
    const W both { milliseconds(300), milliseconds(800) };
    {
        StoreWorld world;
        Download download(world, 1 * MiB, 256 * 1024);
        world.cloud.store().inject_object(download.key, 0, ObjectFault::reply(416), 1);
        EXPECT_EQ(download.run(), "range probe: HTTP 416 Range Not Satisfiable");
        EXPECT_EQ(world.cloud.store().object_requests().size(), 1u);
        EXPECT_TRUE(world.recorded_waits().empty());
    }
    {
        // Two expiries, then the third address works and the workers use it.
        StoreWorld world;
        Download download(world, 1 * MiB, 256 * 1024);
        world.cloud.store().inject_object(download.key, 0, ObjectFault::expire(), 2);
        ASSERT_EQ(download.run(), completed);
        EXPECT_TRUE(download.file_is_right());
        EXPECT_EQ(world.cloud.store().presign_count(), 3u);
        EXPECT_EQ(world.recorded_waits(), both);
        auto requests = world.cloud.store().object_requests();
        ASSERT_EQ(requests.size(), 3u + 4u);
        for (std::size_t i = 2; i < requests.size(); ++i)
            EXPECT_NE(requests[i].target.find("&n=3&"), std::string::npos) << requests[i].target;
    }
    {
        StoreWorld world;
        Download download(world, 1 * MiB, 256 * 1024);
        world.cloud.store().inject_object(download.key, 0, ObjectFault::reply(403), 3);
        EXPECT_EQ(download.run(), "range probe kept returning 403");
        EXPECT_EQ(world.cloud.store().presign_count(), 1u + 3u);
        EXPECT_EQ(world.recorded_waits(), both);
    }
    {
        // Without a presign context the same address is tried again.
        StoreWorld world;
        Download download(world, 1 * MiB, 256 * 1024);
        world.cloud.store().inject_object(download.key, 0, ObjectFault::reply(403), 2);
        ASSERT_EQ(download.run(true, false), completed);
        EXPECT_EQ(world.cloud.store().presign_count(), 1u);
    }
    {
        StoreWorld world;
        Download download(world, 1 * MiB, 256 * 1024);
        auto job = download.job();
        job.url = "http://127.0.0.1:9/object";
        EXPECT_EQ(ending(download_resumable(*world.client, job)), "error sending request for url (http://127.0.0.1:9/object)");
        EXPECT_EQ(world.recorded_waits(), both);
    }
}

TEST(DownloadEngine, ChunkFaultsEndInTheRightFileOrAClearError)
{
    constexpr std::uint64_t chunk = 256 * 1024;
    struct Case {
        const char* what;
        std::uint64_t chunk_index;
        ObjectFault fault;
        int times;
        std::string error; // empty: completes, correct
        std::size_t requests_of_that_chunk;
    };
    const Case cases[] = {
        { "dropped mid-body", 1, ObjectFault::drop_after_bytes(1000), 1, "", 2 },
        { "reset mid-body", 1, ObjectFault::drop_after_bytes(1000, true), 2, "", 3 },
        { "dropped before the head", 2, ObjectFault::drop_before_head(true), 1, "", 2 },
        { "short body", 1, ObjectFault::short_body(100), 1, "", 2 },
        { "long body", 1, ObjectFault::long_body(5000), 1, "", 2 },
        { "500 three times", 3, ObjectFault::reply(500), 3, "chunk 3: chunk HTTP 500 Internal Server Error", 3 },
        { "ranges ignored", 1, ObjectFault::ignore_range(), 3, "chunk 1: chunk HTTP 200 OK", 3 },
        { "short body three times", 1, ObjectFault::short_body(100), 3,
            "chunk 1: chunk reply shorter than its range (100 of 262144 bytes)", 3 },
        { "long body three times", 2, ObjectFault::long_body(1), 3, "chunk 2: chunk reply longer than its range (262144 bytes)", 3 },
    };
    for (const auto& c : cases) {
        StoreWorld world;
        Download download(world, 4 * chunk + 10, chunk);
        world.cloud.store().inject_object(download.key, c.chunk_index * chunk, c.fault, c.times);
        auto outcome = download.run();
        if (c.error.empty()) {
            EXPECT_EQ(outcome, completed) << c.what << ": " << outcome;
            EXPECT_TRUE(download.file_is_right()) << c.what;
            EXPECT_EQ(testing::read_file(download.state), "[0,1,2,3,4]") << c.what;
        } else {
            EXPECT_EQ(outcome, c.error) << c.what;
            auto done = load_part_state(download.state);
            EXPECT_EQ(done.count(c.chunk_index), 0u) << c.what;
            EXPECT_EQ(world.recorded_waits(), (std::vector<milliseconds> { milliseconds(300), milliseconds(800) })) << c.what;
        }
        // The probe asks for bytes 0-0; the chunk's own requests are counted apart.
        EXPECT_EQ(download.requests_for(c.chunk_index * chunk), c.requests_of_that_chunk) << c.what;
        for (const auto& event : world.events->progress())
            EXPECT_LE(event["downloaded"].get<std::uint64_t>(), download.size) << c.what;
    }
}

// What a failed try wrote is fetched again, so it must leave the count before the retry:
// else each failure adds its bytes once more and the bar runs past 100 %. The count is
// read in the wait before each retry, from the second progress event emitted in it
// (the first may have read the count before the try failed).
TEST(DownloadEngine, AFailedTryTakesItsBytesOffTheCount)
{
    constexpr std::uint64_t chunk = 256 * 1024;
    struct Case {
        const char* what;
        ObjectFault fault;
    };
    const Case cases[] = {
        { "short body", ObjectFault::short_body(chunk - 1) },
        { "dropped mid-body", ObjectFault::drop_after_bytes(chunk - 1) },
        { "long body", ObjectFault::long_body(1) },
    };
    for (const auto& c : cases) {
        StoreWorld world;
        Download download(world, 2 * chunk, chunk);
        // Chunk 0 is on disk from an earlier call; chunk 1 fails twice, then comes whole.
        testing::write_file(download.part, world.cloud.store().object_bytes(download.key, 0, chunk) + std::string(chunk, '\0'));
        testing::write_file(download.state, "[0]");
        world.cloud.store().inject_object(download.key, chunk, c.fault, 2);

        StoreSettings settings = world.client->settings();
        settings.timing.progress_interval = milliseconds(1);
        std::vector<std::uint64_t> counted; // at each wait before a retry
        settings.timing.sleep = [&](milliseconds) {
            std::size_t before = world.events->progress().size();
            EXPECT_TRUE(test::eventually([&] { return world.events->progress().size() >= before + 2; }));
            counted.push_back(world.events->progress()[before + 1]["downloaded"].get<std::uint64_t>());
        };
        StoreClient client(settings);
        EXPECT_EQ(ending(download_resumable(client, download.job())), completed) << c.what;
        EXPECT_TRUE(download.file_is_right()) << c.what;
        EXPECT_EQ(counted, (std::vector<std::uint64_t> { chunk, chunk })) << c.what;
    }
}

// Each worker keeps its connection across the chunks it takes: 40 chunks over six
// workers open about six connections, not 40, and a chunk tried again after a cut-off
// reply costs its worker one more.
TEST(DownloadEngine, WorkersKeepTheirConnections)
{
    constexpr std::uint64_t chunk = 256 * 1024;
    for (bool with_fault : { false, true }) {
        StoreWorld world;
        Download download(world, 40 * chunk, chunk);
        if (with_fault)
            world.cloud.store().inject_object(download.key, 7 * chunk, ObjectFault::drop_after_bytes(1000), 1);
        ASSERT_EQ(download.run(), completed) << with_fault;
        EXPECT_TRUE(download.file_is_right());
        std::set<std::uint64_t> connections;
        std::size_t chunk_requests = 0;
        for (const auto& request : world.cloud.store().object_requests()) {
            if (request.range_end == 0)
                continue; // the probe, a request of its own
            ++chunk_requests;
            connections.insert(request.connection);
        }
        EXPECT_EQ(chunk_requests, with_fault ? 41u : 40u);
        EXPECT_LE(connections.size(), MAX_WORKERS + (with_fault ? 1 : 0)) << with_fault;
    }
}

TEST(DownloadEngine, TransferThatReceivesNothingIsAFailedTry)
{
    constexpr std::uint64_t chunk = 256 * 1024;
    const std::vector<milliseconds> both { milliseconds(300), milliseconds(800) };
    struct Case {
        const char* what;
        std::uint64_t chunk_index;
        ObjectFault fault;
        int times;
        bool completes;
    };
    const Case cases[] = {
        { "silent before the head", 1, ObjectFault::stall(), 1, true },
        { "silent after the head", 2, ObjectFault::stall(true), 1, true },
        { "silent mid-chunk", 1, ObjectFault::stall_after_bytes(1000), 2, true },
        { "the probe silent", 0, ObjectFault::stall(), 1, true },
        { "silent mid-chunk three times", 3, ObjectFault::stall_after_bytes(1000), 3, false },
    };
    for (const auto& c : cases) {
        // Long enough that a healthy transfer on a loaded machine never meets it.
        StoreWorld world(milliseconds(1000));
        Download download(world, 4 * chunk + 10, chunk);
        world.cloud.store().inject_object(download.key, c.chunk_index * chunk, c.fault, c.times);
        auto outcome = download.run();
        if (c.completes) {
            EXPECT_EQ(outcome, completed) << c.what << ": " << outcome;
            EXPECT_TRUE(download.file_is_right()) << c.what;
            EXPECT_EQ(testing::read_file(download.state), "[0,1,2,3,4]") << c.what;
            // The probe asks for bytes 0-0 and is not counted with chunk 0.
            EXPECT_GE(download.requests_for(c.chunk_index * chunk), c.chunk_index == 0 ? 1u : 2u) << c.what;
        } else {
            EXPECT_EQ(outcome.rfind("chunk 3: request or response body error for url (", 0), 0u) << c.what << ": " << outcome;
            EXPECT_EQ(world.recorded_waits(), both) << c.what;
            EXPECT_EQ(load_part_state(download.state).count(3), 0u) << c.what;
        }
    }

    // With the product's limit, a cancel ends a silent transfer well before it would.
    StoreWorld world;
    Download download(world, 2 * chunk, chunk);
    auto& store = world.cloud.store();
    store.inject_object(download.key, chunk, ObjectFault::stall_after_bytes(1000), 1);
    std::atomic<bool> ended { false };
    std::string outcome;
    std::thread runner([&] {
        outcome = download.run();
        ended = true;
    });
    ASSERT_TRUE(test::eventually([&] { return store.stalled_now() == 1 && testing::read_file(download.state) == "[0]"; }));
    download.cancel->store(true);
    EXPECT_TRUE(test::eventually([&] { return ended.load(); }, std::chrono::seconds(20)));
    runner.join();
    EXPECT_EQ(outcome, cancelled);
}

// Body bytes keep a transfer alive: a chunk that comes slowly but steadily for three
// times the limit finishes in its one request.
TEST(DownloadEngine, SlowButSteadyBodyIsNeverCut)
{
    constexpr std::uint64_t chunk = 256 * 1024;
    const milliseconds limit(1000);
    const milliseconds gap(150); // a piece every 150 ms, for 20 pieces: 3 s in all
    StoreWorld world(limit);
    Download download(world, 3 * chunk, chunk);
    world.cloud.store().inject_object(download.key, chunk, ObjectFault::drip(chunk / 20 + 1, gap), 1);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(download.run(), completed);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * limit); // the server's pauses alone take that long
    EXPECT_TRUE(download.file_is_right());
    EXPECT_EQ(download.requests_for(chunk), 1u);
    EXPECT_TRUE(world.recorded_waits().empty());
}

// The digest taken while writing is the file's, whichever order the chunks finish in,
// when the try that was feeding it fails halfway, and when a call resumes.
TEST(DownloadEngine, DigestTakenWhileWritingIsTheFilesWhateverTheOrder)
{
    constexpr std::uint64_t chunk = 256 * 1024;
    constexpr std::uint64_t size = 6 * chunk + 100;
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, ObjectFault>> faults; // by chunk index
        std::vector<std::uint64_t> on_disk;                        // chunks an earlier call finished
    };
    const Case cases[] = {
        { "in order", {}, {} },
        { "chunk 0 last", { { 0, ObjectFault::drip(16 * 1024, milliseconds(20)) } }, {} },
        { "the first chunk cut off halfway", { { 0, ObjectFault::drop_after_bytes(1000) } }, {} },
        { "a later chunk cut off halfway", { { 3, ObjectFault::drop_after_bytes(1000) } }, {} },
        // The first try of the one chunk left is cut off by the stall limit; the second, by
        // then right at the prefix's end, feeds the digest until it is cut off too.
        { "resumed, a chunk cut off while feeding", { { 5, ObjectFault::stall() }, { 5, ObjectFault::drop_after_bytes(1000) } },
            { 0, 1, 2, 3, 4, 6 } },
        { "resumed after the first chunks", {}, { 0, 1, 4 } },
        { "resumed after a middle chunk", { { 2, ObjectFault::drip(16 * 1024, milliseconds(20)) } }, { 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreWorld world(milliseconds(1000));
        Download download(world, size, chunk);
        auto& store = world.cloud.store();
        if (!c.on_disk.empty()) {
            std::string bytes(size, '\0');
            std::string state = "[";
            for (auto index : c.on_disk) {
                const std::uint64_t length = std::min(chunk, size - index * chunk);
                bytes.replace(index * chunk, length, store.object_bytes(download.key, index * chunk, length));
                if (state.size() > 1)
                    state += ',';
                state += std::to_string(index);
            }
            testing::write_file(download.part, bytes);
            testing::write_file(download.state, state + "]");
        }
        for (const auto& [index, fault] : c.faults)
            store.inject_object(download.key, index * chunk, fault, 1);
        std::string digest;
        ASSERT_EQ(ending(download_resumable(*world.client, download.job(), &digest)), completed);
        EXPECT_EQ(digest, download.sha);
        EXPECT_TRUE(download.file_is_right());
    }
}

TEST(DownloadEngine, LongReplyNeverWritesIntoTheNextChunk)
{
    StoreWorld world;
    constexpr std::uint64_t chunk = 256 * 1024;
    Download download(world, 2 * chunk, chunk);
    // Chunk 1 is on disk already; chunk 0's replies run past their range.
    std::string bytes(2 * chunk, '\0');
    bytes.replace(chunk, chunk, world.cloud.store().object_bytes(download.key, chunk, chunk));
    testing::write_file(download.part, bytes);
    testing::write_file(download.state, "[1]");
    world.cloud.store().inject_object(download.key, 0, ObjectFault::long_body(chunk), 3);
    EXPECT_EQ(download.run(), "chunk 0: chunk reply longer than its range (262144 bytes)");
    EXPECT_EQ(testing::read_file(download.part).substr(chunk), world.cloud.store().object_bytes(download.key, chunk, chunk));
}

TEST(DownloadEngine, ExpiredAddressInTheMiddleIsPresignedAgain)
{
    StoreWorld world;
    constexpr std::uint64_t chunk = 256 * 1024;
    Download download(world, 12 * chunk, chunk);
    auto& store = world.cloud.store();
    // Chunk 1's first answer is a bare 403: its worker presigns, its retry uses the new address.
    store.inject_object(download.key, chunk, ObjectFault::reply(403), 1);
    // Chunk 5's expires every address handed out so far: whoever meets it presigns anew.
    store.inject_object(download.key, 5 * chunk, ObjectFault::expire(), 1);
    ASSERT_EQ(download.run(), completed);
    EXPECT_TRUE(download.file_is_right());
    EXPECT_GE(store.presign_count(), 3u);
    std::vector<std::string> chunk1;
    for (const auto& request : store.object_requests()) {
        if (request.range_start == chunk)
            chunk1.push_back(request.target);
    }
    ASSERT_GE(chunk1.size(), 2u);
    EXPECT_NE(chunk1[0], chunk1[1]);
}

TEST(DownloadEngine, ObjectSmallerThanTheTotalFailsPastItsEnd)
{
    StoreWorld world;
    constexpr std::uint64_t chunk = 256 * 1024;
    Download download(world, 2 * chunk, chunk);
    auto job = download.job();
    job.total = 3 * chunk; // the store stated more than it has
    EXPECT_EQ(ending(download_resumable(*world.client, job)), "chunk 2: chunk HTTP 416 Range Not Satisfiable");
}

TEST(DownloadEngine, AtMostSixWorkersAtOnce)
{
    StoreWorld world;
    constexpr std::uint64_t chunk = 64 * 1024;
    Download download(world, 10 * chunk, chunk);
    auto& store = world.cloud.store();
    // Chunk 0 (and the probe, which starts at 0 too) go through; every other chunk stalls once.
    for (std::uint64_t i = 1; i < 10; ++i)
        store.inject_object(download.key, i * chunk, ObjectFault::stall(i % 2 == 1), 1);
    std::atomic<bool> finished { false };
    std::thread releaser([&] {
        EXPECT_TRUE(test::eventually([&] { return store.stalled_now() == 6; }));
        // A seventh request would show up here while six are held.
        std::this_thread::sleep_for(milliseconds(50));
        EXPECT_EQ(store.stalled_now(), 6u);
        while (!finished) {
            store.release_stalls();
            std::this_thread::sleep_for(milliseconds(5));
        }
    });
    auto outcome = download.run();
    finished = true;
    releaser.join();
    ASSERT_EQ(outcome, completed) << outcome;
    EXPECT_TRUE(download.file_is_right());
    EXPECT_EQ(store.most_stalled_at_once(), 6u);
}

TEST(DownloadEngine, CancelStopsStalledAndStreamingWorkersAndKeepsFinishedChunks)
{
    StoreWorld world;
    constexpr std::uint64_t chunk = 256 * 1024;
    Download download(world, 4 * chunk, chunk);
    auto& store = world.cloud.store();
    // Chunk 1 drips, chunk 2 stalls before its head, chunk 3 after it; chunk 0 finishes.
    store.inject_object(download.key, chunk, ObjectFault::drip(512, milliseconds(50)), 1);
    store.inject_object(download.key, 2 * chunk, ObjectFault::stall(), 1);
    store.inject_object(download.key, 3 * chunk, ObjectFault::stall(true), 1);
    std::string outcome;
    std::thread runner([&] { outcome = download.run(); });
    EXPECT_TRUE(test::eventually([&] { return store.stalled_now() == 2 && testing::read_file(download.state) == "[0]"; }));
    EXPECT_TRUE(test::eventually([&] {
        for (const auto& event : world.events->progress()) {
            if (event["downloaded"].get<std::uint64_t>() > chunk)
                return true;
        }
        return false;
    }));
    download.cancel->store(true);
    runner.join();
    EXPECT_EQ(outcome, cancelled);
    EXPECT_EQ(testing::read_file(download.state), "[0]");
    EXPECT_EQ(fs::file_size(download.part), 4 * chunk);
    store.release_stalls();
    // The probe and four chunk requests, each logged once the server is done with it.
    ASSERT_TRUE(test::eventually([&] { return store.object_requests().size() == 5; }));

    // The next call fetches only the three chunks that were cut short.
    std::size_t before = store.object_requests().size();
    download.cancel->store(false);
    ASSERT_EQ(download.run(), completed);
    EXPECT_TRUE(download.file_is_right());
    auto requests = store.object_requests();
    std::vector<std::uint64_t> starts;
    for (std::size_t i = before; i < requests.size(); ++i)
        starts.push_back(requests[i].range_start.value_or(99));
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<std::uint64_t> { chunk, 2 * chunk, 3 * chunk }));
}

TEST(DownloadEngine, WithoutAnAppNoEventInEitherMode)
{
    StoreWorld world;
    Download download(world, 1 * MiB, 256 * 1024);
    ASSERT_EQ(download.run(false), completed);
    fs::remove(download.state);
    world.cloud.store().inject_object(download.key, std::nullopt, ObjectFault::ignore_range(), 1);
    ASSERT_EQ(download.run(false), completed);
    EXPECT_TRUE(download.file_is_right());
    EXPECT_EQ(world.events->count(), 0u);
}

TEST(DownloadEngine, SpaceIsReservedBeforeAnyRequest)
{
    StoreWorld world;
    Download download(world, 1 * MiB, 256 * 1024);
    // The blocks are the file's before the first byte arrives (a sparse file would have none).
    world.cloud.store().inject_object(download.key, 0, ObjectFault::stall(), 1);
    std::thread held([&] { EXPECT_EQ(download.run(), cancelled); });
    ASSERT_TRUE(test::eventually([&] { return world.cloud.store().stalled_now() == 1; }));
    struct stat info {};
    ASSERT_EQ(::stat(download.part.c_str(), &info), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(info.st_size), 1 * MiB);
    EXPECT_GE(static_cast<std::uint64_t>(info.st_blocks) * 512, 1 * MiB);
    download.cancel->store(true);
    held.join();
    world.cloud.store().release_stalls();
    download.cancel->store(false);
    fs::remove(download.part);

    // A disk that cannot hold the file fails the download before any request.
    std::size_t before = world.cloud.store().object_requests().size();
    auto job = download.job();
    std::string outcome;
    {
        test::FileSizeLimit limit(64 * 1024);
        outcome = ending(download_resumable(*world.client, job));
    }
    EXPECT_EQ(outcome, "File too large");
    EXPECT_EQ(world.cloud.store().object_requests().size(), before);
}

TEST(DownloadEngine, WhatIsStillMissingMustFitBeforeAnyBlockIsReserved)
{
    constexpr std::uint64_t chunk = 256 * 1024;
    using FreeSpace = std::function<Result<std::uint64_t>(const fs::path&)>;
    auto free = [](std::uint64_t bytes) -> FreeSpace { return [bytes](const fs::path&) -> Result<std::uint64_t> { return bytes; }; };
    struct Case {
        const char* what;
        bool resumed; // the partial file holds every block already, chunk 0 done
        FreeSpace free_space;
        std::string error; // empty: completes
    };
    const Case cases[] = {
        { "fresh, one byte short", false, free(4 * chunk - 1),
            "not enough disk space: the download needs 1048576 more bytes, 1048575 bytes are free" },
        { "fresh, just fits", false, free(4 * chunk), "" },
        { "resumed, nothing more to reserve", true, free(0), "" },
        { "free space unknown", false, [](const fs::path&) -> Result<std::uint64_t> { return Error("no figure"); }, "" },
    };
    for (const auto& c : cases) {
        StoreWorld world;
        Download download(world, 4 * chunk, chunk);
        if (c.resumed) {
            std::string bytes(4 * chunk, '\0');
            bytes.replace(0, chunk, world.cloud.store().object_bytes(download.key, 0, chunk));
            testing::write_file(download.part, bytes);
            testing::write_file(download.state, "[0]");
        }
        auto job = download.job();
        job.free_space = c.free_space;
        auto outcome = ending(download_resumable(*world.client, job));
        if (c.error.empty()) {
            EXPECT_EQ(outcome, completed) << c.what << ": " << outcome;
            EXPECT_TRUE(download.file_is_right()) << c.what;
            continue;
        }
        EXPECT_EQ(outcome, c.error) << c.what;
        EXPECT_EQ(fs::file_size(download.part), 0u) << c.what;
        EXPECT_TRUE(world.cloud.store().object_requests().empty()) << c.what;
    }
}

TEST(DownloadEngine, FullDiskKeepsItsFreeBlocksAndTheResumeState)
{
    SmallFileSystem disk(1 * MiB);
    if (!disk.why_not.empty())
        GTEST_SKIP() << disk.why_not;
    constexpr std::uint64_t chunk = 64 * 1024;
    StoreWorld world;
    Download download(world, 2 * MiB, chunk);
    const std::uint64_t free_before = disk.free_bytes();
    auto job = download.job();
    job.part_path = disk.path() / "p.vdpkg.part";
    job.state_path = disk.path() / "p.vdpkg.part.state";

    // Checked against the disk's own figure: refused before anything is reserved.
    EXPECT_EQ(ending(download_resumable(*world.client, job)),
        "not enough disk space: the download needs 2097152 more bytes, " + std::to_string(free_before) + " bytes are free");
    EXPECT_EQ(disk.free_bytes(), free_before);
    EXPECT_TRUE(world.cloud.store().object_requests().empty());

    // A figure that promised too much: the reservation fails and gives its blocks back;
    // what the partial file held and the resume state stay for a later call.
    const std::string first = world.cloud.store().object_bytes(download.key, 0, chunk);
    testing::write_file(job.part_path, first);
    testing::write_file(job.state_path, "[0]");
    const std::uint64_t free_with_part = disk.free_bytes();
    job.free_space = [](const fs::path&) -> Result<std::uint64_t> { return std::uint64_t(1) << 40; };
    EXPECT_EQ(ending(download_resumable(*world.client, job)), "No space left on device");
    EXPECT_EQ(disk.free_bytes(), free_with_part);
    EXPECT_EQ(fs::file_size(job.part_path), chunk);
    EXPECT_TRUE(testing::read_file(job.part_path) == first);
    EXPECT_EQ(testing::read_file(job.state_path), "[0]");
    EXPECT_TRUE(world.cloud.store().object_requests().empty());
}

} // namespace
} // namespace vendelo::store
