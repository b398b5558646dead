// store_download_package through the command table: reuse, sign-in, presign, resume,
// cancellation, verification and the files it leaves.
#include "store/package_download.h"
#include "platform/file_lock.h"
#include "store/digest.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace vendelo::store {
namespace {

namespace fs = std::filesystem;
using test::ObjectFault;
using testing::StoreWorld;

// The 64-bit type keeps products such as 20 * MiB (20971520) in the same width as the byte counts
// they are compared with.
constexpr std::uint64_t MiB = 1024 * 1024;
const std::string key = "vendelo/packages/game.vdpkg";

// Adds the quotes but escapes nothing, so the text must hold no quote, backslash or control
// character. The callers here pass hex digests.
std::string as_json_text(const std::string& s)
{
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    out.append(s);
    out.push_back('"');
    return out;
}

// A fresh world holding one object of `size` bytes under `key`. Nobody is signed in yet, so a test
// that expects a fetch has to call sign_in() first. The default of 20 MiB is fetched as three
// chunks of 8, 8 and 4 MiB, which is where the request counts below come from.
struct Store : StoreWorld {
    explicit Store(std::uint64_t size = 20 * MiB) { sha = cloud.store().add_object(key, size, 5); }

    // The argument is spliced in as raw JSON, so it must already be a JSON value: null, or a
    // string with its quotes, as quoted_sha() gives.
    Result<Json> download(const std::string& sha256_json)
    {
        return call("store_download_package", R"({"args":{"id":"game","package":")" + key + R"(","sha256":)" + sha256_json + "}}");
    }
    std::string quoted_sha() const { return as_json_text(sha); }
    fs::path package() const { return downloads() / "game.vdpkg"; }
    fs::path part() const { return downloads() / "game.vdpkg.part"; }
    // Holds a JSON list of the chunk indexes already written to the partial file: "[0,2]" means
    // that bytes 8 MiB to 16 MiB are still to come.
    fs::path state() const { return downloads() / "game.vdpkg.part.state"; }
    fs::path lock() const { return downloads() / "game.vdpkg.lock"; }
    // Counts the one-byte probe as well as the chunks, so a full fetch of the default package adds
    // 1 + 3.
    std::size_t object_requests() { return cloud.store().object_requests().size(); }

    std::string sha;
};

std::string upper(std::string s)
{
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF, which a plain char may hold.
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A signed-in fetch from nothing: the answer is the package's path, the bytes hash to the object's
// digest, and neither the partial file nor its state is left behind.
TEST(StorePackage, DownloadsVerifiesAndReportsOnce)
{
    Store store;
    store.sign_in();
    auto path = store.download(store.quoted_sha());
    ASSERT_TRUE(path.ok()) << path.error().message();
    EXPECT_EQ(path.value(), Json(store.package().string()));
    EXPECT_EQ(hash_file_blocking(store.package()).value(), store.sha);
    EXPECT_FALSE(fs::exists(store.part()));
    EXPECT_FALSE(fs::exists(store.state()));
    auto events = store.events->progress();
    ASSERT_FALSE(events.empty());
    // Comparing the dumped text pins the key order and the number format too, not just the values.
    EXPECT_EQ(events.back().dump(), R"({"id":"game","downloaded":20971520,"total":20971520,"pct":1.0,"done":true,"error":null})");
    // Writing the bound as i + 1 < size() leaves out the last event, which alone may carry done.
    for (std::size_t i = 0; i + 1 < events.size(); ++i)
        EXPECT_FALSE(events[i]["done"].get<bool>());
}

// A Store list naming the package "game" with `sha256`.
std::string store_list_naming(const std::string& sha256)
{
    return "games\n  game\n    name \"Game\"\n    type GAME\n    gradient\n      - \"#111111\"\n      - \"#222222\"\n"
           "    package \""
        + key + "\"\n    sha256 \"" + sha256 + "\"\n";
}

TEST(StorePackage, PackageOnDiskIsReusedWhenItChecksOut)
{
    Store store;
    // The refresh stores this list locally, and that copy vouches for the file on disk when the
    // caller gives no digest.
    store.cloud.store().set_document("/vendelo/store.velk", store_list_naming(store.sha));
    ASSERT_TRUE(store.call("refresh_store").ok());
    testing::write_file(store.package(), store.cloud.store().object_bytes(key, 0, 20 * MiB));
    // Not signed in, and no request is needed: without a digest, and with a matching one in capitals.
    for (std::string sha : { std::string("null"), std::string("\"\""), as_json_text(upper(store.sha)) }) {
        auto path = store.download(sha);
        ASSERT_TRUE(path.ok()) << sha << ": " << path.error().message();
        EXPECT_EQ(path.value(), Json(store.package().string()));
    }
    EXPECT_EQ(store.object_requests(), 0u);
    EXPECT_TRUE(store.cloud.store().requests("/api/v1/store/presign").empty());
    auto events = store.events->progress();
    // One finished event per call, even though nothing was transferred.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].dump(), R"({"id":"game","downloaded":20971520,"total":20971520,"pct":1.0,"done":true,"error":null})");

    // A package that does not match is thrown away with its partial files; fetching anew needs a user.
    testing::write_file(store.part(), "old");
    testing::write_file(store.state(), "[0]");
    // A digest of the right length that the file does not have. The refusal comes from the missing
    // sign-in, yet the files are gone by then, so the check and the removal happen before the
    // token is asked for.
    auto refused = store.download(as_json_text(std::string(64, '0')));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "not authenticated");
    EXPECT_EQ(store.events->progress().size(), 3u); // nothing sent before the presign request
    for (const auto& gone : { store.package(), store.part(), store.state() })
        EXPECT_FALSE(fs::exists(gone)) << gone;
}

// A package on disk is reused, by this run or a later one, when a digest that can be
// trusted names its bytes: the caller's, or without one the local Store list's (written
// only from a list read over a trusted origin). Otherwise it is fetched again, and then
// this run's own download is reused.
TEST(StorePackage, PackageOnDiskIsReusedWhenATrustedDigestNamesIt)
{
    const std::string other = std::string(64, 'a');
    // One row says what is on disk, which digests are at hand, and whether the file may be
    // returned without a fetch.
    struct Case {
        const char* what;
        // "right" stands for the object's real digest, which is known only once a Store exists; it
        // is swapped in when the list is written.
        std::optional<std::string> local_list_digest; // none: no local list (the built-in one)
        bool real_bytes;                              // the planted file is the object's
        bool with_caller_digest;
        bool reused;
    };
    const Case cases[] = {
        { "the local list names it, no caller digest", "right", true, false, true },
        { "the local list names it, the caller's matches", "right", true, true, true },
        { "the caller's matches, the list names another", other, true, true, true },
        { "the caller's matches, no local list", std::nullopt, true, true, true },
        { "no caller digest, the list names another", other, true, false, false },
        { "no caller digest, no local list", std::nullopt, true, false, false },
        { "other bytes, the list names the real ones", "right", false, false, false },
        { "other bytes, the caller names the real ones", "right", false, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null digest and an empty one both count as no digest and must behave alike. Rows with
        // a caller's digest would run the same case twice, so their second pass is skipped.
        for (const std::string& no_digest : { std::string("null"), std::string("\"\"") }) {
            if (c.with_caller_digest && no_digest != "null")
                continue;
            // A new world per pass, so that request counts start at zero and no earlier download
            // of the same run can vouch for the planted file.
            Store store(4 * MiB);
            const std::string sha = c.with_caller_digest ? store.quoted_sha() : no_digest;
            SCOPED_TRACE(sha);
            // The false bytes have the object's exact length, so a comparison of sizes could not
            // tell them apart.
            const std::string planted = c.real_bytes ? store.cloud.store().object_bytes(key, 0, 4 * MiB) : std::string(4 * MiB, 'x');
            testing::write_file(store.package(), planted);
            // The list is written straight to disk, without a refresh, as if an earlier run had
            // left it there.
            if (c.local_list_digest)
                testing::write_file(store.custom() / "store.velk", store_list_naming(*c.local_list_digest == "right" ? store.sha : *c.local_list_digest));
            auto path = store.download(sha);
            if (c.reused) {
                ASSERT_TRUE(path.ok()) << path.error().message();
                EXPECT_EQ(path.value(), Json(store.package().string()));
                EXPECT_EQ(store.object_requests(), 0u);
                EXPECT_TRUE(store.cloud.store().requests("/api/v1/store/presign").empty());
                continue;
            }
            // Nobody is signed in, so "not authenticated" shows that the call turned down the file
            // and went on to fetch.
            ASSERT_FALSE(path.ok());
            EXPECT_EQ(path.error().message(), "not authenticated");
            // Bytes that the caller's digest condemns go; others stay until a download replaces them.
            EXPECT_EQ(fs::exists(store.package()), !c.with_caller_digest);
            // Signed in, it is fetched again; then this run's own download is reused.
            store.sign_in();
            ASSERT_TRUE(store.download(sha).ok());
            EXPECT_EQ(testing::read_file(store.package()), store.cloud.store().object_bytes(key, 0, 4 * MiB));
            const auto fetched = store.object_requests();
            EXPECT_NE(fetched, 0u);
            // Without a token a new fetch would be refused, so success here means that the file
            // was reused. The unchanged request count confirms it.
            store.account->tokens().remove("access_token");
            auto again = store.download(sha);
            ASSERT_TRUE(again.ok()) << again.error().message();
            EXPECT_EQ(store.object_requests(), fetched);
        }
    }
}

// A later process (another App over the same folders) answers a finished package at
// once: no presign, no probe, no chunk request.
TEST(StorePackage, LaterRunReturnsAFinishedPackageWithoutARequest)
{
    Store store;
    store.sign_in();
    ASSERT_TRUE(store.download(store.quoted_sha()).ok());
    const auto fetched = store.object_requests();
    const auto presigned = store.cloud.store().presign_count();
    // The second pass of the loop gives no digest, and the new App has no download of its own to
    // go by, so the local list has to name the package.
    store.cloud.store().set_document("/vendelo/store.velk", store_list_naming(store.sha));
    ASSERT_TRUE(store.call("refresh_store").ok());

    for (const std::optional<std::string>& digest : { std::optional<std::string>(store.sha), std::optional<std::string>() }) {
        // A second App over the same folders sees the files on disk but none of the first App's
        // in-memory state.
        App later(testing::services_in(store.temp.path()));
        auto client = store.client;
        // The later App gets the first world's client, so a request it made would show up in the
        // counters compared at the end.
        later.shared<StoreClient>([client] { return client; });
        // Called directly rather than through the command table, so the result is a path and not
        // JSON. The token source answers, so an unwanted fetch would not stop at sign-in but go on
        // to the presign.
        auto path = store_download_package(later, *client, DownloadArgs { "game", key, digest },
            [] { return std::optional<std::string>("at-store-test"); });
        ASSERT_TRUE(path.ok()) << path.error().message();
        EXPECT_EQ(path.value(), store.package());
    }
    EXPECT_EQ(store.object_requests(), fetched);
    EXPECT_EQ(store.cloud.store().presign_count(), presigned);
}

// From the presign request on, a failure is both returned and sent as an event with the same text.
// The earlier "not authenticated" refusal sends none.
TEST(StorePackage, FailuresFromThePresignOnSendOneErrorPayload)
{
    Store store;
    // The saved token is then overwritten with one the service does not know. A token is present,
    // so the call gets past the local sign-in check and fails with the service's 401.
    store.sign_in("at-known");
    (void)store.account->tokens().save("access_token", "at-revoked");
    auto refused = store.download("null");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "presign failed: HTTP 401 Unauthorized");
    auto events = store.events->progress();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].dump(), R"({"id":"game","downloaded":0,"total":0,"pct":0.0,"done":false,"error":"presign failed: HTTP 401 Unauthorized"})");

    // A digest that does not match: both partial files go, and the next call fetches everything.
    store.sign_in("at-known");
    // The capital B shows that the message repeats the expected digest as the caller wrote it, not
    // in lower case.
    std::string wrong = std::string(63, 'a') + "B";
    auto mismatch = store.download(as_json_text(wrong));
    ASSERT_FALSE(mismatch.ok());
    std::string text = "integrity check failed (expected " + wrong + ", got " + store.sha + ")";
    EXPECT_EQ(mismatch.error().message(), text);
    EXPECT_EQ(store.events->progress().back()["error"], text);
    EXPECT_FALSE(fs::exists(store.part()));
    EXPECT_FALSE(fs::exists(store.state()));
    // With the partial files gone there is nothing to resume, so the difference is a whole fetch:
    // one probe and three chunks.
    std::size_t before = store.object_requests();
    ASSERT_TRUE(store.download(store.quoted_sha()).ok());
    EXPECT_EQ(store.object_requests() - before, 1u + 3u);
}

// Resuming takes both a state file and a partial file as long as the whole package. The three
// parts below share one world, so their request counts add up: 4, then 6, then 10.
TEST(StorePackage, PartialFileIsKeptOnlyWithItsStateAndLength)
{
    Store store;
    store.sign_in();
    // The right length but no state: start over, probe first.
    testing::write_file(store.part(), std::string(20 * MiB, 'x'));
    ASSERT_TRUE(store.download(store.quoted_sha()).ok());
    auto requests = store.cloud.store().object_requests();
    ASSERT_EQ(requests.size(), 4u);
    // The probe asks for the single byte 0-0 and precedes the chunks.
    EXPECT_EQ(requests[0].range, std::optional<std::string>("bytes=0-0"));

    // State and length agree: only the missing chunks come.
    fs::remove(store.package());
    std::string bytes = store.cloud.store().object_bytes(key, 0, 20 * MiB);
    // Chunk 0 is real and the other 12 MiB are zero filler up to full length, as in a file sized
    // before its chunks arrive. The download is checked against the real digest, so it passes only
    // if the filler is replaced.
    testing::write_file(store.part(), bytes.substr(0, 8 * MiB) + std::string(12 * MiB, '\0'));
    testing::write_file(store.state(), "[0]");
    ASSERT_TRUE(store.download(store.quoted_sha()).ok());
    requests = store.cloud.store().object_requests();
    // Two chunks and no second probe, as a resumed download does not send one.
    ASSERT_EQ(requests.size(), 4u + 2u);
    // The two chunks may be asked for in either order, so the test checks only that neither is
    // chunk 0.
    EXPECT_NE(requests[4].range_start, 0u);
    EXPECT_NE(requests[5].range_start, 0u);

    // State present but the partial file shorter than the package: start over.
    fs::remove(store.package());
    // The file does hold all of chunk 0, as the state says, but at 8 of 20 MiB its length is wrong
    // and both are discarded.
    testing::write_file(store.part(), bytes.substr(0, 8 * MiB));
    testing::write_file(store.state(), "[0]");
    ASSERT_TRUE(store.download(store.quoted_sha()).ok());
    EXPECT_EQ(store.cloud.store().object_requests().size(), 6u + 4u);
}

TEST(StorePackage, CancelledDownloadKeepsItsPartsAndResumes)
{
    Store store;
    store.sign_in();
    auto& cloud = store.cloud.store();
    // The fault sits at the first byte of chunk 1, so that chunk hangs while chunks 0 and 2 can
    // finish.
    cloud.inject_object(key, 8 * MiB, ObjectFault::stall(true), 1);
    std::optional<Result<Json>> answer;
    // The call blocks until the download ends, so it runs on its own thread. `answer` is read only
    // after the join.
    std::thread running([&] { answer = store.download(store.quoted_sha()); });
    // Both conditions must hold before cancelling: chunk 1 in flight, and the other two recorded.
    // An earlier cancel could leave a shorter state, and the checks for "[0,2]" would depend on
    // timing.
    ASSERT_TRUE(test::eventually([&] { return cloud.stalled_now() == 1 && testing::read_file(store.state()) == "[0,2]"; }));
    ASSERT_TRUE(store.call("store_cancel_download", R"({"id":"game"})").ok());
    running.join();
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error().message(), "cancelled");
    auto events = store.events->progress();
    EXPECT_EQ(events.back()["error"], "cancelled");
    std::size_t errors = 0;
    // The comparison adds 0 or 1 per event, which shows that the cancellation was announced once.
    for (const auto& event : events)
        errors += !event["error"].is_null();
    EXPECT_EQ(errors, 1u);
    EXPECT_TRUE(fs::exists(store.part()));
    EXPECT_EQ(testing::read_file(store.state()), "[0,2]");
    // Cancelling keeps the partial data but still gives up the lock and the cancel entry; the next
    // call for this id needs both.
    EXPECT_FALSE(fs::exists(store.lock()));
    EXPECT_FALSE(store.app.shared<DownloadCancelTable>().contains("game"));
    cloud.release_stalls();
    // Waits until the released request is in the log as well, making 1 + 3, so that it cannot slip
    // in after `before` is read and be taken for part of the resume.
    ASSERT_TRUE(test::eventually([&] { return store.object_requests() == 1u + 3u; }));

    std::size_t before = store.object_requests();
    ASSERT_TRUE(store.download(store.quoted_sha()).ok());
    auto requests = cloud.object_requests();
    ASSERT_EQ(requests.size(), before + 1);
    // Chunk 1 alone: it starts at 8 * 1048576 = 8388608 and ends at 16777215, one below 16 MiB,
    // since both ends of a range are included.
    EXPECT_EQ(requests.back().range, std::optional<std::string>("bytes=8388608-16777215"));
    EXPECT_EQ(hash_file_blocking(store.package()).value(), store.sha);
}

// Either thread may win the lock. The loser waits, then finds the finished package and returns the
// same path, so the outcome does not depend on the order.
TEST(StorePackage, TwoDownloadsOfOneIdTakeTurns)
{
    Store store;
    store.sign_in();
    std::optional<Result<Json>> first, second;
    std::thread a([&] { first = store.download(store.quoted_sha()); });
    std::thread b([&] { second = store.download(store.quoted_sha()); });
    a.join();
    b.join();
    ASSERT_TRUE(first->ok()) << first->error().message();
    ASSERT_TRUE(second->ok()) << second->error().message();
    EXPECT_EQ(first->value(), second->value());
    EXPECT_EQ(store.object_requests(), 1u + 3u); // fetched once; the other found it verified
    EXPECT_EQ(hash_file_blocking(store.package()).value(), store.sha);
    EXPECT_FALSE(fs::exists(store.lock()));
}

TEST(StorePackage, LockOfAnIdIsHeldOnceAtATimeAndLeavesNoFile)
{
    // Each holder removes the lock file as it is done; a waiter that then locked the
    // removed file must not hold the lock beside a newcomer that locked a new one.
    testing::TempFolder temp;
    const fs::path path = temp.path() / "game.vdpkg.lock";
    // `holders` is the number of threads inside the lock at this moment, `most` the highest number
    // seen in the whole run.
    std::atomic<int> holders { 0 };
    std::atomic<int> most { 0 };
    std::atomic<bool> failed { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                auto lock = platform::TransientFileLock::acquire(path);
                if (!lock.ok()) {
                    // An ASSERT would end only the function on this thread, so the failure is
                    // noted in a flag and checked after the join.
                    failed = true;
                    return;
                }
                int now = holders.fetch_add(1) + 1;
                int seen = most.load();
                // Raises `most` to `now` unless it is already as high. A failed exchange reloads
                // `seen`, so the loop ends once another thread has stored an equal or larger
                // value.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // Gives the other threads a chance to run while the lock is held, so that a lock
                // let in twice would show as two holders.
                std::this_thread::yield();
                // Must come before the end of the loop body, where `lock` is released. Counting
                // down later could show two holders although the lock worked.
                holders.fetch_sub(1);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(failed);
    // Exactly 1: 2 or more would mean that holders overlapped, 0 that nobody ever got the lock.
    EXPECT_EQ(most.load(), 1);
    EXPECT_FALSE(fs::exists(path));
}

// The id becomes part of file names, so separators, dot names, a colon, control characters and the
// empty string are refused before a folder is made or an event is sent. Being signed in rules out
// a refusal for lack of a user.
TEST(StorePackage, IdsThatAreNotPlainNamesTouchNothing)
{
    Store store;
    store.sign_in();
    for (std::string id : { "", ".", "..", "a/b", "a\\\\b", "a:b", "a\\u0000b", "a\\nb" }) {
        auto refused = store.call("store_download_package", R"({"args":{"id":")" + id + R"(","package":"k"}})");
        ASSERT_FALSE(refused.ok()) << id;
        EXPECT_EQ(refused.error().message(), "download id is not a plain file name") << id;
    }
    EXPECT_FALSE(fs::exists(store.custom()));
    EXPECT_EQ(store.events->count(), 0u);
}

TEST(StorePackage, ArgumentsAreReadStrictly)
{
    Store store(1 * MiB);
    store.sign_in();
    // Pairs of raw argument text and the exact message expected. They cover a missing outer key, a
    // missing field, a repeated field, a list that is too short and a value of the wrong type.
    const std::pair<std::string, std::string> cases[] = {
        { R"({})", "invalid args `args` for command `store_download_package`: command store_download_package missing required key args" },
        { R"({"args":{"id":"game"}})", "invalid args `args` for command `store_download_package`: missing field `package`" },
        { R"({"args":{"id":"game","id":"x","package":"k"}})", "invalid args `args` for command `store_download_package`: duplicate field `id`" },
        { R"({"args":["game"]})", "invalid args `args` for command `store_download_package`: invalid length 1, expected struct DownloadArgs with 3 elements" },
        { R"({"args":5})", "invalid args `args` for command `store_download_package`: invalid type: integer, expected struct DownloadArgs" },
    };
    for (const auto& [args, text] : cases) {
        auto refused = store.call("store_download_package", args);
        ASSERT_FALSE(refused.ok()) << args;
        EXPECT_EQ(refused.error().message(), text);
    }
    // The list form, two or three values; unknown keys are ignored.
    auto listed = store.call("store_download_package", R"({"args":["game",")" + key + R"("]})");
    ASSERT_TRUE(listed.ok()) << listed.error().message();
    auto keyed = store.call("store_download_package", R"({"args":{"id":"game","package":")" + key + R"(","sha256":null,"extra":1}})");
    ASSERT_TRUE(keyed.ok()) << keyed.error().message();
}

// Making the download folder comes before the presign, so this failure is returned to the caller
// but sends no event.
TEST(StorePackage, FolderThatCannotBeMadeEndsTheCallSilently)
{
    Store store(1 * MiB);
    store.sign_in();
    // An ordinary file takes the folder's name, so creating anything below it fails.
    testing::write_file(store.custom(), "a file where the custom folder goes");
    auto refused = store.download("null");
    ASSERT_FALSE(refused.ok());
    // The expected text is taken from the error code, since its wording belongs to the platform's
    // library.
    EXPECT_EQ(refused.error().message(), std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_EQ(store.events->count(), 0u);
    // The list's refresh has nowhere to write either, and says so.
    store.cloud.store().set_document("/vendelo/store.velk", "games\n");
    auto refreshed = store.call("refresh_store");
    ASSERT_FALSE(refreshed.ok());
    EXPECT_EQ(refreshed.error().message(), std::make_error_code(std::errc::not_a_directory).message());
}

TEST(StorePackage, RenameFailureIsReported)
{
    Store store(1 * MiB);
    store.sign_in();
    // Something that is not the package stands where it goes and cannot be removed.
    testing::write_file(store.package() / "occupied", "x");
    auto refused = store.download(store.quoted_sha());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Is a directory");
    // By this point the presign is done, so the failure is also sent as an event.
    EXPECT_EQ(store.events->progress().back()["error"], "Is a directory");
}

} // namespace
} // namespace vendelo::store
