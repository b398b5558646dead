// The HTTP client against the loopback server: what a request carries, honest
// failures for replies cut short, time limits, streaming and allowed protocols.
#include "net/endpoints.h"
#include "net/http_client.h"
#include "net/request_helper.h"
#include "net/secure_origin.h"
#include "support/eventually.h"
#include "support/loopback_server.h"
#include "support/mapped_library.h"
#include "support/temp_env.h"
#include "support/tls_proxy.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vendelo::net {
namespace {

using test::Fault;
using test::LoopbackServer;
using test::Reply;

bool libcurl_mapped() { return test::library_mapped("/libcurl"); }

// First in this file, so it also holds when the whole binary runs in one process: linked
// back in, libcurl and its TLS libraries would load before main in every start of the window.
// Through the request helper they load in its child, never in the sending process.
TEST(HttpLibrary, LoadedByTheFirstUseNotAtStart)
{
    EXPECT_FALSE(libcurl_mapped());
    HttpRequest request;
    request.url = "http://127.0.0.1:1/"; // refused at once; the library is loaded all the same
    auto refused = HttpClient().send(request);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message().rfind("Couldn't connect to server", 0), 0u) << refused.error().message();
    EXPECT_EQ(libcurl_mapped(), !request_helper_running());
}

TEST(HttpClient, SendsMethodHeadersBodyAndUserAgent)
{
    LoopbackServer server;
    server.route("POST", "/api", Reply::json(201, R"({"ok":true})"));
    // The limit only guards against a hang; the reply is immediate.
    HttpClient client(HttpClientSettings { "vendelo/0.1.11", std::chrono::milliseconds(test::patience).count(), 0, true });
    HttpRequest request;
    request.method = "POST";
    request.url = server.base_url() + "/api?x=1";
    request.headers = { { "Authorization", "Bearer t" }, { "Content-Type", "application/json" } };
    request.body = R"({"a":1})";
    auto response = client.send(request);
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(response->status, 201);
    EXPECT_TRUE(response->ok());
    EXPECT_EQ(response->body, R"({"ok":true})");
    EXPECT_EQ(response->header("content-type"), "application/json");
    auto seen = server.requests().at(0);
    EXPECT_EQ(seen.target, "/api?x=1");
    EXPECT_EQ(seen.body, R"({"a":1})");
    EXPECT_EQ(seen.header("user-agent"), "vendelo/0.1.11");
    EXPECT_EQ(seen.header("authorization"), "Bearer t");
    EXPECT_FALSE(seen.header("expect"));
}

TEST(HttpClient, FailuresAreErrorsNotShortSuccesses)
{
    LoopbackServer server;
    server.route("GET", "/drop", Reply::with_fault(Fault::DropConnection));
    server.route("GET", "/head", Reply::text(200, "body").faulty(Fault::CutHead));
    server.route("GET", "/body", Reply::text(200, std::string(1000, 'x')).faulty(Fault::CutBody));
    // Held back far longer than the request's limit: only a hang of the whole machine could let it arrive in time.
    server.route("GET", "/slow", Reply::text(200, "late").delayed(test::patience));
    server.route("GET", "/status", Reply::text(503, "busy"));
    HttpClient client;
    auto get = [&](const std::string& path, long timeout = 0) {
        HttpRequest request;
        request.url = server.base_url() + path;
        if (timeout)
            request.timeout_ms = timeout;
        return client.send(request);
    };
    EXPECT_FALSE(get("/drop").ok());
    auto head = get("/head");
    ASSERT_FALSE(head.ok());
    // libcurl itself reports success here; the client must not
    EXPECT_EQ(head.error().message(), "reply head cut short");
    auto body = get("/body");
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error().message().rfind("Transferred a partial file", 0), 0u) << body.error().message();
    auto slow = get("/slow", 200);
    ASSERT_FALSE(slow.ok());
    EXPECT_EQ(slow.error().message().rfind("Timeout was reached", 0), 0u) << slow.error().message();
    auto status = get("/status");
    ASSERT_TRUE(status.ok()) << "a status is an answer; callers word their own errors";
    EXPECT_EQ(status->status, 503);
    EXPECT_FALSE(status->ok());
}

TEST(HttpClient, OnlyHttpAndHttpsEvenAfterARedirect)
{
    LoopbackServer server;
    Reply to_file = Reply::text(302, "");
    to_file.headers.emplace_back("Location", "file:///etc/passwd");
    server.route("GET", "/to-file", to_file);
    Reply to_ok = Reply::text(302, "");
    to_ok.headers.emplace_back("Location", "/ok");
    server.route("GET", "/to-ok", to_ok);
    server.route("GET", "/ok", Reply::text(200, "fine"));
    HttpClient client;
    HttpRequest request;
    request.url = "file:///etc/passwd";
    EXPECT_FALSE(client.send(request).ok());
    request.url = server.base_url() + "/to-file";
    EXPECT_FALSE(client.send(request).ok());
    request.url = server.base_url() + "/to-ok";
    auto followed = client.send(request);
    ASSERT_TRUE(followed.ok());
    EXPECT_EQ(followed->body, "fine");
    EXPECT_EQ(followed->status, 200);

    // The loopback server speaks no TLS, so the downgrade rule is checked where it is chosen.
    EXPECT_STREQ(allowed_redirect_protocols("https://cdn.example.com/latest.json"), "https");
    EXPECT_STREQ(allowed_redirect_protocols("HTTPS://cdn.example.com/"), "https");
    EXPECT_STREQ(allowed_redirect_protocols("http://127.0.0.1:9/x"), "http,https");
}

TEST(HttpClient, ATrustedRequestGoesOnlyToSecureAddressesAtEveryHop)
{
    LoopbackServer server;
    // 127.1 reaches this same server, but the rule counts it as another host.
    const std::string elsewhere = "http://127.1:" + std::to_string(server.port());
    Reply away = Reply::text(302, "");
    away.headers.emplace_back("Location", elsewhere + "/ok");
    server.route("GET", "/away", away);
    Reply near = Reply::text(301, "");
    near.headers.emplace_back("Location", "/ok");
    server.route("GET", "/near", near);
    Reply two_hops = Reply::text(307, "");
    two_hops.headers.emplace_back("Location", server.base_url() + "/away");
    server.route("GET", "/two-hops", two_hops);
    server.route("GET", "/ok", Reply::text(200, "fine"));

    struct Case {
        std::string url;
        std::optional<std::string> refused; // none: followed to "fine"
        std::vector<std::string> seen;      // the paths the server was asked for
    };
    const Case cases[] = {
        { server.base_url() + "/near", std::nullopt, { "/near", "/ok" } },
        { server.base_url() + "/away", elsewhere + "/ok", { "/away" } },
        { server.base_url() + "/two-hops", elsewhere + "/ok", { "/two-hops", "/away" } },
        { elsewhere + "/ok", elsewhere + "/ok", {} },
    };
    std::size_t before = 0;
    for (const auto& c : cases) {
        HttpRequest request;
        request.url = c.url;
        request.secure_hops_only = true;
        auto reply = HttpClient().send(request);
        if (c.refused) {
            ASSERT_FALSE(reply.ok()) << c.url;
            EXPECT_EQ(reply.error().message(), "refused an address that is neither https nor loopback: " + *c.refused);
        } else {
            ASSERT_TRUE(reply.ok()) << c.url << ": " << reply.error().message();
            EXPECT_EQ(reply->body, "fine");
        }
        auto all = server.requests();
        std::vector<std::string> seen;
        for (std::size_t i = before; i < all.size(); ++i)
            seen.push_back(all[i].path);
        before = all.size();
        EXPECT_EQ(seen, c.seen) << c.url;
    }

    // A request whose answer is not trusted follows as before.
    HttpRequest plain;
    plain.url = server.base_url() + "/away";
    auto followed = HttpClient().send(plain);
    ASSERT_TRUE(followed.ok()) << followed.error().message();
    EXPECT_EQ(followed->body, "fine");
}

TEST(HttpClient, StreamsTheBodyAndCanStop)
{
    LoopbackServer server;
    std::string big(300000, 'b');
    server.route("GET", "/big", Reply::text(200, big));
    HttpClient client;
    HttpRequest request;
    request.url = server.base_url() + "/big";
    std::string got;
    long head_status = 0;
    auto response = client.send_streaming(
        request, [&](const char* data, size_t size) {
        got.append(data, size);
        return true; }, [&](long status, const auto&) {
        head_status = status;
        return true; });
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(got, big);
    EXPECT_TRUE(response->body.empty());
    EXPECT_EQ(head_status, 200);
    auto stopped = client.send_streaming(request, [](const char*, size_t) { return false; });
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().message(), "transfer aborted");
}

// Asked while the reply is awaited, not only while bytes flow: a cancelled download whose
// server went quiet ends at once instead of at its time limit.
TEST(HttpClient, KeepGoingEndsAWaitForBytesThatDoNotCome)
{
    LoopbackServer server;
    server.route("GET", "/silent", Reply::text(200, "late").delayed(test::patience));
    server.route("GET", "/stall", Reply::text(200, "late").head_then_stall(test::patience));
    HttpClient client;
    for (const char* path : { "/silent", "/stall" }) {
        std::atomic<int> asked = 0;
        HttpRequest request;
        request.url = server.base_url() + path;
        request.keep_going = [&] { return ++asked < 3; };
        auto response = client.send_streaming(request, [](const char*, size_t) { return true; });
        ASSERT_FALSE(response.ok()) << path;
        EXPECT_EQ(response.error().message(), "transfer aborted") << path;
        EXPECT_EQ(asked, 3) << path;
    }
}

// The window sends from several task threads at once.
TEST(HttpClient, RequestsFromManyThreadsAtOnce)
{
    LoopbackServer server;
    for (int i = 0; i < 8; ++i)
        server.route("GET", "/n" + std::to_string(i), Reply::text(200, std::string(20000 + i, static_cast<char>('a' + i))));
    HttpClient client;
    std::vector<std::string> bodies(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            HttpRequest request;
            request.url = server.base_url() + "/n" + std::to_string(i);
            auto response = client.send(request);
            bodies[i] = response.ok() ? response->body : response.error().message();
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bodies[i], std::string(20000 + i, static_cast<char>('a' + i))) << i;
}

// A body that stalls or breaks off is a failure, but the caller still learns the
// status of the head that did arrive (account requests word their texts by it).
TEST(HttpClient, HeadSinkSeesTheStatusBeforeTheBodyFails)
{
    LoopbackServer server;
    server.route("GET", "/stall", Reply::text(401, "late").head_then_stall(std::chrono::seconds(60)));
    server.route("GET", "/cut", Reply::text(200, std::string(1000, 'x')).faulty(Fault::CutBody));
    server.route("GET", "/silent", Reply::text(200, "late").delayed(std::chrono::seconds(60)));
    HttpClient client;
    for (auto [path, want_status] : { std::pair("/stall", 401L), std::pair("/cut", 200L), std::pair("/silent", 0L) }) {
        HttpRequest request;
        request.url = server.base_url() + path;
        request.timeout_ms = 3000; // the head of /stall arrives at once; this only ends its wait
        long seen = 0;
        auto response = client.send_streaming(
            request, [](const char*, size_t) { return true; }, [&](long status, const auto&) {
            seen = status;
            return true; });
        EXPECT_FALSE(response.ok()) << path;
        EXPECT_EQ(seen, want_status) << path;
    }
}

// Here and, in the second binary, through the request helper: a session's requests share
// one connection (so in the window one child, which holds it), and plain requests do not.
TEST(HttpSession, ItsRequestsShareAConnection)
{
    LoopbackServer server;
    server.keep_connections_open(true);
    server.route("GET", "/x", Reply::text(200, "fine"));
    server.route("GET", "/big", Reply::text(200, std::string(256 * 1024, 'b')));
    HttpRequest request;
    request.url = server.base_url() + "/x";
    auto connections_since = [&](std::size_t from) {
        std::set<std::uint64_t> out;
        auto all = server.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            out.insert(all[i].connection);
        return out;
    };

    HttpClient client;
    HttpSession session(client);
    for (int i = 0; i < 4; ++i) {
        std::string body;
        auto reply = session.send_streaming(request, [&](const char* data, size_t size) {
            body.append(data, size);
            return true;
        });
        ASSERT_TRUE(reply.ok()) << reply.error().message();
        EXPECT_EQ(body, "fine");
    }
    EXPECT_EQ(connections_since(0).size(), 1u);

    // A reply stopped halfway gives its connection up; the session goes on over a new one.
    HttpRequest big = request;
    big.url = server.base_url() + "/big";
    auto stopped = session.send_streaming(big, [](const char*, size_t) { return false; });
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().message(), "transfer aborted");
    std::size_t after_stop = server.request_count();
    for (int i = 0; i < 2; ++i) {
        auto again = session.send_streaming(request, {});
        ASSERT_TRUE(again.ok()) << again.error().message();
        EXPECT_EQ(again->body, "fine");
    }
    EXPECT_EQ(connections_since(after_stop).size(), 1u);
    EXPECT_EQ(connections_since(0).size(), 2u);

    std::size_t before_plain = server.request_count();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(client.send(request).ok());
    EXPECT_EQ(connections_since(before_plain).size(), 3u);
}

// Over TLS (the benchmarks' front, its certificate made for this run): trusted only when
// named, and a session pays one handshake for all its requests.
TEST(HttpSession, OverTlsOneHandshakeForItsRequests)
{
    LoopbackServer server;
    server.keep_connections_open(true);
    server.route("GET", "/x", Reply::text(200, "fine"));
    test::TempEnv env;
    std::filesystem::create_directories(env.custom_dir());
    test::TlsProxy tls(server.port(), env.custom_dir());
    HttpRequest request;
    request.url = tls.url() + "/x";

    auto untrusted = HttpClient().send(request);
    ASSERT_FALSE(untrusted.ok());
    EXPECT_EQ(untrusted.error().message().rfind("SSL peer certificate or SSH remote key was not OK", 0), 0u) << untrusted.error().message();

    HttpClientSettings trusting;
    trusting.ca_file = tls.certificate().string();
    HttpClient client(trusting);
    std::size_t before = tls.handshakes();
    HttpSession session(client);
    for (int i = 0; i < 3; ++i) {
        auto reply = session.send_streaming(request, {});
        ASSERT_TRUE(reply.ok()) << reply.error().message();
        EXPECT_EQ(reply->body, "fine");
    }
    EXPECT_EQ(tls.handshakes() - before, 1u);
}

TEST(StatusText, CodeAndReasonPhrase)
{
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(418), "418 I'm a teapot");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

TEST(Endpoints, SettingsWithOverrides)
{
    test::TempEnv env;
    env.unset("VENDELO_BUCKET_URL");
    env.unset("VENDELO_SITE_URL");
    env.unset("VENDELO_ACCOUNT_URL");
    EXPECT_EQ(account_url().rfind("https://", 0), 0u);
    EXPECT_EQ(bucket_url().rfind("https://", 0), 0u);
    EXPECT_EQ(site_url().rfind("https://", 0), 0u);
    env.set("VENDELO_BUCKET_URL", "http://127.0.0.1:9/");
    env.set("VENDELO_SITE_URL", "http://127.0.0.1:8//");
    EXPECT_EQ(bucket_url(), "http://127.0.0.1:9");
    EXPECT_EQ(site_url(), "http://127.0.0.1:8");
}

TEST(Endpoints, SecretsNeverGoInTheClearOverTheNetwork)
{
    struct Case {
        const char* url;
        bool secure;
    };
    const Case cases[] = {
        { "https://accounts.example.com", true },
        { "HTTPS://accounts.example.com/path", true },
        { "http://127.0.0.1:8123", true },
        { "http://localhost", true },
        { "http://LOCALHOST:80/x", true },
        { "http://[::1]:9000/", true },
        { "http://accounts.example.com", false },
        { "http://127.0.0.1.example.com", false },
        { "http://localhost.example.com/", false },
        { "http://127.0.0.1@example.com", false },
        { "http://localhost:80@example.com/", false },
        { "http://[::1]x/", false },
        { "http://127.0.0.1:x/", false },
        { "ftp://127.0.0.1", false },
        { "https://", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_secure_origin(c.url), c.secure) << c.url;

    test::TempEnv env;
    env.set("VENDELO_ACCOUNT_URL", "http://accounts.example.com/");
    env.set("VENDELO_STORE_API_URL", "http://127.0.0.1:7/");
    // What the bucket answers decides what runs as the next Vendelo.
    env.set("VENDELO_BUCKET_URL", "http://127.1:8/");
    EXPECT_EQ(account_url(), "https://accounts.quorvane.com");
    EXPECT_EQ(store_api_url(), "http://127.0.0.1:7");
    EXPECT_EQ(bucket_url(), "https://cdn.quorvane.com");
}

// The window's children, by name.
std::vector<pid_t> children_named(const std::string& name)
{
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat"), comm(entry.path() / "comm");
        std::string line, command;
        std::getline(stat, line);
        std::getline(comm, command);
        size_t close = line.rfind(')');
        if (close == std::string::npos || command != name)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && state != "Z")
            found.push_back(static_cast<pid_t>(std::stoi(pid)));
    }
    return found;
}

// Last in this file: it ends the helper. Requests still go out, from this process.
TEST(RequestHelper, ItsLossFallsBackToSendingHere)
{
    if (!request_helper_running())
        GTEST_SKIP() << "runs where the request helper was started";
    LoopbackServer server;
    server.route("GET", "/x", Reply::text(200, "fine"));
    // The helper names itself once it runs, which on a busy machine can be after the test starts.
    std::vector<pid_t> helpers;
    ASSERT_TRUE(test::eventually([&] { return !(helpers = children_named("vendelo-net")).empty(); }));
    ASSERT_EQ(helpers.size(), 1u);
    ::kill(helpers[0], SIGKILL);
    ASSERT_EQ(::waitpid(helpers[0], nullptr, 0), helpers[0]);
    HttpRequest request;
    request.url = server.base_url() + "/x";
    auto response = HttpClient().send(request);
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(response->body, "fine");
    EXPECT_TRUE(libcurl_mapped());
}

} // namespace
} // namespace vendelo::net
