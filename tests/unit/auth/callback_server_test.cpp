// The one-shot callback server, driven by a raw client: which request lines give the
// code, the exact answer, and that the first connection, whatever it is, ends it.
#include "auth/callback_server.h"
#include "support/fake_cloud/raw_client.h"

#include <gtest/gtest.h>

#include <future>

namespace vendelo::auth {
namespace {

using test::raw_exchange;
using namespace std::chrono_literals;

// Twenty-two characters. The near-miss case below keeps the first 21 and changes the last, so a
// comparison that stopped early would let it pass.
const std::string state = "S1aB2cD3eF4gH5iJ6kL7mN";
const char* success_heading = "<h1>You're signed in</h1><p>You can close this tab and return to Vendelo.</p>";
const char* failure_heading = "<h1>Sign-in failed</h1><p>Something went wrong verifying this request. Close this tab and try again from Vendelo.</p>";

// What both ends saw of one exchange: the server's result, the bytes the client received, and the
// port, kept so that a test can check afterwards that it is closed.
struct Served {
    Result<std::string> result;
    std::string answer;
    std::uint16_t port;
};

// Runs one whole exchange. The server blocks until a client comes, so it runs on its own thread
// while this one plays the client. Since the listener is bound before either starts, the client
// cannot arrive too early. server.get() then waits for the server to finish, so the listener's
// fate is settled when this returns.
Served serve(std::string_view bytes, bool close_after_send = true, platform::Deadline deadline = {})
{
    auto listener = platform::LoopbackListener::bind();
    EXPECT_TRUE(listener.ok());
    // Read now, because the task below moves the listener out of the result.
    std::uint16_t port = listener->port().value();
    (void)listener->set_blocking();
    auto server = std::async(std::launch::async, [&] { return serve_signin_callback(listener.release_value(), state, deadline); });
    auto exchange = raw_exchange(port, bytes, close_after_send);
    return Served { server.get(), exchange.received, port };
}

// Each row is served by a listener of its own, since one connection uses a listener up. The rows
// with a code expect the success page, the others the failure page together with the error text.
TEST(CallbackServer, RequestLines)
{
    struct Case {
        std::string line;
        std::optional<std::string> code; // none: the failure page
        const char* error = nullptr;
    };
    const std::string s = state;
    // Method, path and version are not checked; only the query counts. The last of two codes wins
    // (1, then 2, gives 2), an empty code is still a code, and values are compared and returned
    // without decoding, so a%2Fb+c stays as it is and a state followed by %20 does not match. A
    // second question mark ends the query, so code=zzz is ignored. The state is judged before the
    // code: a request with neither reports the state mismatch, and "no code in callback" appears
    // only once the state was right.
    const Case cases[] = {
        { "GET /callback?code=abc&state=" + s + " HTTP/1.1\r\n", "abc" },
        { "GET /callback?state=" + s + "&code=abc HTTP/1.1\r\n", "abc" },
        { "GET /callback?x=1&state=" + s + "&y&error=e&code=abc HTTP/1.1\r\n", "abc" },
        { "POST  /anything?code=abc&state=" + s + "\tHTTP/9\r\n", "abc" },
        { "GET /callback?code=&state=" + s + " HTTP/1.1\r\n", "" },
        { "GET /callback?code=a%2Fb+c&state=" + s + " HTTP/1.1\r\n", "a%2Fb+c" },
        { "GET /callback?code=1&code=2&state=" + s + " HTTP/1.1\r\n", "2" },
        { "GET /callback?code=abc&state=" + s + "?code=zzz HTTP/1.1\r\n", "abc" },
        { "GET /callback?code=abc&state=" + s.substr(0, 21) + "X HTTP/1.1\r\n", std::nullopt, "state mismatch (possible CSRF)" },
        { "GET /callback?code=abc&state=" + s + "%20 HTTP/1.1\r\n", std::nullopt, "state mismatch (possible CSRF)" },
        { "GET /callback?code=abc HTTP/1.1\r\n", std::nullopt, "state mismatch (possible CSRF)" },
        { "GET /callback?state=" + s + " HTTP/1.1\r\n", std::nullopt, "no code in callback" },
        { "GET /callback?state=" + s + "&code HTTP/1.1\r\n", std::nullopt, "no code in callback" },
        { "GET /callback?error=access_denied&state=" + s + " HTTP/1.1\r\n", std::nullopt, "no code in callback" },
        { "GET /favicon.ico HTTP/1.1\r\n", std::nullopt, "state mismatch (possible CSRF)" },
        { "GET /callback?code=abc&state=" + s, "abc" },                                     // closed before a line feed
        { "GET\xC2\xA0/callback?code=abc&state=" + s + "\xE3\x80\x80HTTP/1.1\r\n", "abc" }, // Unicode white space splits too
        { "GET /callback?" + std::string(20000, 'p') + "&code=long&state=" + s + " HTTP/1.1\r\n", "long" },
    };
    for (const auto& c : cases) {
        // A row that ends in a line feed is completed with a Host header and a blank line, like a
        // real request. A row without one is sent bare, so the server has to take what it has when
        // the connection closes.
        bool whole_line = c.line.back() == '\n';
        auto served = serve(whole_line ? c.line + "Host: 127.0.0.1\r\n\r\n" : c.line);
        // Cut to 80 characters so that the row with 20000 letters does not flood a failure
        // message.
        std::string label = c.line.substr(0, 80);
        if (c.code) {
            ASSERT_TRUE(served.result.ok()) << label << ": " << served.result.error().message();
            EXPECT_EQ(served.result.value(), *c.code) << label;
            EXPECT_NE(served.answer.find(success_heading), std::string::npos) << label;
        } else {
            // The error text is read only here; in rows with a code the pointer stays null.
            ASSERT_FALSE(served.result.ok()) << label;
            EXPECT_EQ(served.result.error().message(), c.error) << label;
            EXPECT_NE(served.answer.find(failure_heading), std::string::npos) << label;
        }
    }
}

TEST(CallbackServer, AnswerHeadAndPage)
{
    auto served = serve("GET /callback?code=abc&state=" + state + " HTTP/1.1\r\n\r\n");
    auto parts = test::split_head(served.answer);
    ASSERT_TRUE(parts);
    auto [head, body] = *parts;
    // The length is worked out from the body that arrived, so this also proves that the header
    // states the true size.
    EXPECT_EQ(head, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(body.find('\n'), std::string::npos) << "one line";
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(body.rfind("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Vendelo</title><style>@import url(", 0), 0u);
    EXPECT_NE(body.find("</style></head><body><div class=\"card\"><div class=\"logo\"><svg "), std::string::npos);
    EXPECT_NE(body.find("</svg></div><h1>You're signed in</h1>"), std::string::npos) << "a plain apostrophe";
    EXPECT_NE(body.find("<div class=\"brand\">Vendelo</div></div></body></html>"), std::string::npos);
    for (const char* rule : { "*{margin:0;padding:0;box-sizing:border-box}", "html,body{height:100%}",
             "background:radial-gradient(ellipse 100% 70% at 50% -10%, rgba(82,91,255,.10), transparent 60%), linear-gradient(180deg,#f7f8fb 0%,#eef1f7 100%)}",
             ".card{text-align:center;padding:48px 56px;animation:fade .5s ease-out}",
             "@keyframes fade{from{opacity:0;transform:translateY(8px)}to{opacity:1;transform:translateY(0)}}</style>" })
        EXPECT_NE(body.find(rule), std::string::npos) << rule;
    // The page built directly has the same size as the one received, so nothing was lost on the
    // way through the socket.
    EXPECT_EQ(body.size(), callback_response(true).size() - head.size());
}

TEST(CallbackServer, FirstConnectionEndsItWhateverItBrings)
{
    // Closed without a byte: the failure page goes to a closed socket, and the process lives on.
    auto silent = serve("", true);
    ASSERT_FALSE(silent.result.ok());
    // No bytes make an empty request line, which holds no state and so fails like a wrong one.
    EXPECT_EQ(silent.result.error().message(), "state mismatch (possible CSRF)");
    EXPECT_TRUE(test::connection_refused(silent.port)) << "the listener is closed";

    // Bytes that are not UTF-8: a reading error, nothing answered.
    auto garbage = serve("\xFF\xFE\r\n");
    ASSERT_FALSE(garbage.result.ok());
    EXPECT_EQ(garbage.result.error().message(), "stream did not contain valid UTF-8");
    // Unlike a mismatch, a line that cannot be read gets no failure page at all.
    EXPECT_EQ(garbage.answer, "");
    EXPECT_TRUE(test::connection_refused(garbage.port));
}

TEST(CallbackServer, GivesUpAtTheDeadline)
{
    auto listener = platform::LoopbackListener::bind();
    ASSERT_TRUE(listener.ok());
    std::uint16_t port = listener->port().value();
    // Called on the test's own thread because no client is needed: with nobody connecting, the 200
    // ms deadline is what ends the wait.
    auto nobody = serve_signin_callback(listener.release_value(), state, std::chrono::steady_clock::now() + 200ms);
    ASSERT_FALSE(nobody.ok());
    EXPECT_EQ(nobody.error().message(), "accept failed");
    EXPECT_TRUE(test::connection_refused(port));

    // A connection that never sends its line is held only until the deadline.
    auto idle = serve("", false, std::chrono::steady_clock::now() + 300ms);
    ASSERT_FALSE(idle.result.ok());
    EXPECT_EQ(idle.result.error().message(), "timed out");
    EXPECT_EQ(idle.answer, "");
}

} // namespace
} // namespace vendelo::auth
