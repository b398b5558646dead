// Refreshing catalog.velk from the bucket, against the loopback server: success,
// HTTP errors, faults on the wire, the time limit, and a file that is never torn.
#include "catalog/catalog.h"
#include "catalog/refresh.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vendelo::catalog {
namespace {

using test::Fault;
using test::LoopbackServer;
using test::Reply;
using test::TempEnv;
using namespace std::chrono_literals;

// The two texts differ in section, id and name, so comparing the file with either one tells
// whether a refresh replaced it.
const std::string apps_only = "apps\n  x\n    name X\n    type APP\n    gradient\n      - \"#000000\"\n      - \"#ffffff\"\n";
const std::string old_text = "games\n  old\n    name Old\n    type GAME\n    gradient\n      - a\n      - b\n";

// Each test gets a fresh folder tree and its own loopback server, and runs the real refresh
// against both. Nothing is written to the custom folder up front, so a test that needs an older
// catalog there writes it first.
class Refresh : public testing::Test {
protected:
    // A limit no loaded machine reaches on loopback, unless a case is about the limit.
    Status refresh(long timeout_ms = 120000)
    {
        // The folder is passed as a Result because the refresh also accepts a failed folder
        // lookup, a case that UnknownCustomFolderIsReported passes in directly.
        return refresh_catalog(Result<std::filesystem::path>(env.custom_dir()), RefreshOptions { server.base_url(), timeout_ms });
    }
    std::filesystem::path file() const { return env.custom_dir() / "catalog.velk"; }

    TempEnv env;
    // Declared after env, so it is destroyed first and the server stops while env still exists.
    LoopbackServer server;
};

TEST_F(Refresh, WritesTheDownloadedTextUnchanged)
{
    server.route("GET", "/vendelo/catalog.velk", Reply::text(200, apps_only));
    // The folder must not exist yet: the refresh has to create it as well as the file.
    ASSERT_FALSE(std::filesystem::exists(env.custom_dir()));
    auto status = refresh();
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_EQ(TempEnv::read(file()), apps_only);
    Catalog catalog = load_catalog(env.custom_dir());
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0].id, "x");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].header("User-Agent")) << "a fresh default client sends no user agent";
    // no temporary sibling is left behind
    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(env.custom_dir()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// The body is read as text: bytes that are not UTF-8 become U+FFFD, and the file
// written is one the catalog takes instead of falling back to the built-in text.
TEST_F(Refresh, BodyIsReadAsTextWithInvalidBytesReplaced)
{
    std::string body = apps_only;
    // Two replacement characters are expected for three bad bytes. 0xff can never start a sequence
    // and becomes one U+FFFD; 0xe2 0x82 is the start of a three-byte sequence cut off by the
    // newline, and the pair becomes a single one.
    body.replace(body.find("name X"), 6, "name X\xff\xe2\x82");
    server.route("GET", "/vendelo/catalog.velk", Reply::text(200, body));
    ASSERT_TRUE(refresh().ok());
    std::string written = TempEnv::read(file());
    EXPECT_EQ(written.substr(0, written.find("\n    type")), "apps\n  x\n    name X\xef\xbf\xbd\xef\xbf\xbd");
    Catalog catalog = load_catalog(env.custom_dir());
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0].name, "X\xef\xbf\xbd\xef\xbf\xbd");
}

TEST_F(Refresh, OneSectionKeyIsEnoughWhateverItsValue)
{
    // The section holds a plain value and no entries. The refresh asks only for a games or apps
    // key, so the text is accepted, and loading it gives an empty catalog.
    server.route("GET", "/vendelo/catalog.velk", Reply::text(200, "games 1\n"));
    ASSERT_TRUE(refresh().ok());
    EXPECT_TRUE(load_catalog(env.custom_dir()).empty()) << "the built-in text is no longer used";
}

// One bad reply and the start of the message it must give. Only the start is compared, so a
// message may carry further detail after it.
struct FailureCase {
    const char* label;
    Reply reply;
    const char* expected_start;
    long timeout_ms = 120000;
};

TEST_F(Refresh, FailuresLeaveTheOldFileWhole)
{
    // The 500 and 599 replies carry a valid catalog, so only the status can be what refuses them.
    // The empty body and the "store" text arrive with status 200 and fail on their content
    // instead.
    FailureCase cases[] = {
        { "404", Reply::text(404, "no"), "catalog fetch failed: HTTP 404 Not Found" },
        { "500", Reply::text(500, apps_only), "catalog fetch failed: HTTP 500 Internal Server Error" },
        { "599", Reply::text(599, apps_only), "catalog fetch failed: HTTP 599 <unknown status code>" },
        { "empty body", Reply::text(200, ""), "catalog has no games/apps sections" },
        { "not velk sections", Reply::text(200, "store\n  x 1\n"), "catalog has no games/apps sections" },
        { "dropped connection", Reply::with_fault(Fault::DropConnection), "Server returned nothing" },
        { "head cut short", Reply::text(200, apps_only).faulty(Fault::CutHead), "reply head cut short" },
        { "body cut short", Reply::text(200, apps_only).faulty(Fault::CutBody), "Transferred a partial file" },
        // Last: the reply never comes while the test runs (stopping the server ends the wait).
        { "slow past the limit", Reply::text(200, apps_only).delayed(std::chrono::hours(1)), "Timeout was reached", 300 },
    };
    for (auto& c : cases) {
        // The old text is written again for each case, so what one case does to the file cannot
        // hide or cause a failure in the next.
        TempEnv::write(file(), old_text);
        server.route("GET", "/vendelo/catalog.velk", c.reply);
        auto status = refresh(c.timeout_ms);
        ASSERT_FALSE(status.ok()) << c.label;
        // rfind with position 0 looks for a match at the very start only, so a result of 0 means
        // the message begins with the expected text.
        EXPECT_EQ(status.error().message().rfind(c.expected_start, 0), 0u) << c.label << ": " << status.error().message();
        EXPECT_EQ(TempEnv::read(file()), old_text) << c.label;
    }
}

TEST_F(Refresh, UnknownCustomFolderIsReported)
{
    server.route("GET", "/vendelo/catalog.velk", Reply::text(200, apps_only));
    // The server would answer with a valid catalog, so the failure can come only from the folder,
    // and its message must arrive unchanged.
    auto status = refresh_catalog(Result<std::filesystem::path>(Error("unknown path")), RefreshOptions { server.base_url(), 120000 });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "unknown path");
}

TEST_F(Refresh, OnlyHttpAndHttpsAreSpoken)
{
    auto status = refresh_catalog(Result<std::filesystem::path>(env.custom_dir()), RefreshOptions { "file:///etc", 120000 });
    ASSERT_FALSE(status.ok());
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(Refresh, ARedirectToPlainHttpElsewhereIsNotFollowed)
{
    // 127.1 reaches this same server, but the rule counts it as another host.
    Reply away = Reply::text(302, "");
    away.headers.emplace_back("Location", "http://127.1:" + std::to_string(server.port()) + "/elsewhere");
    server.route("GET", "/vendelo/catalog.velk", away);
    // A valid catalog waits at the target, so following the redirect would succeed and leave a
    // file behind.
    server.route("GET", "/elsewhere", Reply::text(200, apps_only));
    auto status = refresh();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "refused an address that is neither https nor loopback: http://127.1:" + std::to_string(server.port()) + "/elsewhere");
    EXPECT_FALSE(std::filesystem::exists(file()));
    // Since the target is this same server, a followed redirect would have made the count 2.
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(Refresh, ConcurrentReadersNeverSeeAPartialFile)
{
    // Big texts make a torn write likely to be seen if the file were written in place.
    std::string a = old_text, b = apps_only;
    for (int i = 0; i < 4000; ++i) {
        a += "# padding line for the first text " + std::to_string(i) + "\n";
        b += "# other padding for the second text " + std::to_string(i) + "\n";
    }
    // Written before the reader starts, so its first read already finds one of the two whole
    // texts.
    TempEnv::write(file(), a);
    std::atomic<int> turn { 0 };
    server.route("GET", "/vendelo/catalog.velk", LoopbackServer::Handler([&](const test::RecordedRequest&) {
        // The first request sees turn 0 and gets b while the file holds a, the next gets a, and so
        // on: each refresh swaps the whole content for the other text.
        return Reply::text(200, (turn++ % 2) ? a : b);
    }));
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, reads { 0 };
    std::thread reader([&] {
        while (!done) {
            std::string seen = TempEnv::read(file());
            if (seen != a && seen != b)
                ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(refresh().ok());
    // The reader loops until it sees this flag, so it must be set before the join; the counters
    // are read after the join, when they no longer change.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

} // namespace
} // namespace vendelo::catalog
