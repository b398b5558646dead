// The browser sign-in end to end: the test cloud as the service, the fake browser as
// the user's browser.
#include "auth/pkce.h"
#include "auth_fixture.h"
#include "support/fake_cloud/fake_browser.h"
#include "support/fake_cloud/raw_client.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <regex>
#include <sys/resource.h>
#include <unistd.h>

namespace vendelo::auth::testing {
namespace {

using test::FakeBrowser;
using test::Fault;
using test::Reply;
using namespace std::chrono_literals;

const char* token_path = "/api/v1/sso/token";

// Everything one browser sign-in needs. The browser is declared before the fixture, which takes
// its opener on construction. The limit is how long the account waits for the callback; the
// request limit stays at 15 seconds.
struct BrowserSignIn {
    explicit BrowserSignIn(FakeBrowser::Mode mode = FakeBrowser::Mode::follow, std::chrono::milliseconds limit = 30s)
        : browser(mode), fixture(15000, browser.opener(), limit)
    {
    }
    Result<UserProfile> run() { return pkce_login(fixture.account, blocking); }
    std::uint16_t port() const
    {
        std::smatch match;
        std::string address = browser.opened().at(0);
        EXPECT_TRUE(std::regex_search(address, match, std::regex("127\\.0\\.0\\.1%3A([0-9]+)%2F")));
        return static_cast<std::uint16_t>(std::stoi(match[1]));
    }

    FakeBrowser browser;
    CloudAccount fixture;
    TaskPool blocking;
};

TEST(Pkce, ChallengeIsTheBase64UrlOfTheVerifiersSha256)
{
    // The example pair from RFC 7636, so the result is checked against a known value and not just
    // against itself.
    EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk").value(), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // Lengths of zero to three bytes cover each way a group of three can be left incomplete,
    // always without padding. The bytes FB FF split into the six-bit values 62, 63 and 60, which
    // gives -_8 and so shows both characters in which this alphabet differs from plain base64.
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        { {}, "" },
        { { 'f' }, "Zg" },
        { { 'f', 'o' }, "Zm8" },
        { { 'f', 'o', 'o' }, "Zm9v" },
        { { 0xFB, 0xFF }, "-_8" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(base64url(bytes), text);
}

TEST(Pkce, FreshValuesEveryTime)
{
    auto first = make_pkce_values();
    auto second = make_pkce_values();
    ASSERT_TRUE(first.ok() && second.ok());
    std::regex base64url_text("[A-Za-z0-9_-]+");
    // Unpadded base64url turns 32 bytes into 43 characters and 16 bytes into 22. The challenge
    // encodes a SHA-256 hash, which is 32 bytes, so its length is fixed as well.
    EXPECT_EQ(first->verifier.size(), 43u);
    EXPECT_EQ(first->challenge.size(), 43u);
    EXPECT_EQ(first->state.size(), 22u);
    EXPECT_TRUE(std::regex_match(first->verifier, base64url_text) && std::regex_match(first->state, base64url_text));
    EXPECT_EQ(first->challenge, code_challenge(first->verifier).value());
    EXPECT_NE(first->verifier, second->verifier);
    EXPECT_NE(first->state, second->state);
}

TEST(Pkce, AuthorizeAddress)
{
    // The colons and slashes of the redirect address are encoded because it is a query value
    // itself; the hyphen and underscore of the challenge and state need no encoding.
    EXPECT_EQ(authorize_address("https://a.example", redirect_uri(50123), "CH-_", "ST_-"),
        "https://a.example/api/v1/sso/authorize?client_id=vendelo-desktop&response_type=code"
        "&redirect_uri=http%3A%2F%2F127.0.0.1%3A50123%2Fcallback&code_challenge=CH-_&code_challenge_method=S256"
        "&scope=openid%20profile&state=ST_-");
}

// Follows one sign-in from every side: the tokens stored, the address opened, the exchange the
// cloud received, and the page the browser was shown.
TEST(Pkce, SignsInThroughTheBrowser)
{
    BrowserSignIn sign_in;
    auto user = sign_in.run();
    ASSERT_TRUE(user.ok()) << user.error().message();
    EXPECT_EQ(user->id, "u-1001");
    EXPECT_EQ(sign_in.fixture.stored("access_token"), "at-2");
    EXPECT_EQ(sign_in.fixture.stored("refresh_token"), "rt-2");

    std::uint16_t port = sign_in.port();
    // The port, challenge and state differ on each run, so they are matched by form only; the
    // order of the parameters is fixed.
    std::regex address("http://127\\.0\\.0\\.1:[0-9]+/api/v1/sso/authorize\\?client_id=vendelo-desktop&response_type=code"
                       "&redirect_uri=http%3A%2F%2F127\\.0\\.0\\.1%3A[0-9]+%2Fcallback&code_challenge=[A-Za-z0-9_-]{43}"
                       "&code_challenge_method=S256&scope=openid%20profile&state=[A-Za-z0-9_-]{22}");
    EXPECT_TRUE(std::regex_match(sign_in.browser.opened().at(0), address)) << sign_in.browser.opened().at(0);

    // The cloud checked the verifier against the challenge; the body is in its written order.
    auto exchange = sign_in.fixture.cloud.requests(token_path).at(0);
    // The port taken from the opened address is built into the pattern, so the exchange must
    // repeat the same redirect address that the authorize request named, here without
    // percent-encoding.
    std::regex body("\\{\"grant_type\":\"authorization_code\",\"code\":\"code-1\",\"redirect_uri\":\"http://127\\.0\\.0\\.1:"
        + std::to_string(port) + "/callback\",\"code_verifier\":\"[A-Za-z0-9_-]{43}\",\"client_id\":\"vendelo-desktop\"\\}");
    EXPECT_TRUE(std::regex_match(exchange.body, body)) << exchange.body;
    EXPECT_FALSE(exchange.header("authorization"));

    // The browser's answers are read only after waiting for it, since the sign-in returning does
    // not show that the browser has finished its side.
    sign_in.browser.wait();
    auto answers = sign_in.browser.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].find("<h1>You're signed in</h1>"), std::string::npos);
    EXPECT_TRUE(test::connection_refused(port)) << "a second request to the port is refused";
}

TEST(Pkce, BrowserThatComesBackWrong)
{
    // Both failures end in the same general text; which of them it was does not reach the caller.
    // The browser still gets a page, and without a valid code no token request is made.
    for (auto mode : { FakeBrowser::Mode::wrong_state, FakeBrowser::Mode::error_without_code }) {
        BrowserSignIn sign_in(mode);
        auto user = sign_in.run();
        ASSERT_FALSE(user.ok());
        EXPECT_EQ(user.error().message(), "loopback callback failed");
        sign_in.browser.wait();
        auto answers = sign_in.browser.answers();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_NE(answers[0].find("<h1>Sign-in failed</h1>"), std::string::npos);
        EXPECT_TRUE(sign_in.fixture.cloud.requests(token_path).empty());
        EXPECT_EQ(sign_in.fixture.stored("access_token"), std::nullopt);
    }
}

TEST(Pkce, BrowserThatNeverComesBackEndsAtTheLimit)
{
    // Without the short limit, this would wait the default thirty seconds for a callback that does
    // not come.
    BrowserSignIn sign_in(FakeBrowser::Mode::never_calls_back, 300ms);
    auto user = sign_in.run();
    ASSERT_FALSE(user.ok());
    EXPECT_EQ(user.error().message(), "loopback callback failed");
    // Giving up must also close the listener. The port is still known from the address that was
    // opened.
    EXPECT_TRUE(test::connection_refused(sign_in.port()));
}

TEST(Pkce, TokenExchangeErrorTexts)
{
    BrowserSignIn probe;
    std::string origin = probe.fixture.cloud.url();
    // Unlike the login errors, these texts leave out the status. In the last row the exchange
    // itself succeeds, but the cloud does not know the token it brought, so the failure comes from
    // the profile request.
    const std::pair<Reply, std::string> cases[] = {
        { Reply::json(400, R"({"error":"invalid_grant"})"), "token exchange error: invalid_grant" },
        { Reply::text(502, "gateway down"), "token exchange error: gateway down" },
        { Reply::with_fault(Fault::DropConnection), "token exchange failed" },
        { Reply::json(200, "{}").faulty(Fault::CutHead), "token exchange failed" },
        { Reply::json(200, R"({"access_token":"a","accessToken":"b"})"), "parse token response" },
        { Reply::json(200, R"({"accessToken":"at-long-enough"})").faulty(Fault::CutBody), "parse token response" },
        { Reply::json(200, R"({"accessToken":"at-unknown"})"), "/me failed (401 Unauthorized): invalid token" },
    };
    for (const auto& [reply, text] : cases) {
        // Every row needs a complete sign-in, since the exchange happens only after the browser
        // has returned with a code.
        BrowserSignIn sign_in;
        sign_in.fixture.cloud.inject("POST", token_path, reply, 1);
        auto user = sign_in.run();
        ASSERT_FALSE(user.ok()) << text;
        EXPECT_EQ(user.error().message(), text);
    }
}

TEST(Pkce, TokenReplyWithoutRefreshTokenKeepsTheStoredOne)
{
    BrowserSignIn sign_in;
    // The injected reply brings a token the cloud never issued; unless it is accepted here, the
    // profile request after the exchange would fail.
    sign_in.fixture.cloud.accept_access_token("at-new");
    (void)sign_in.fixture.account.tokens().save("refresh_token", "rt-old");
    sign_in.fixture.cloud.inject("POST", token_path, Reply::json(200, R"({"accessToken":"at-new"})"), 1);
    ASSERT_TRUE(sign_in.run().ok());
    EXPECT_EQ(sign_in.fixture.stored("access_token"), "at-new");
    // A reply that has no refresh token leaves the stored one alone and does not delete it.
    EXPECT_EQ(sign_in.fixture.stored("refresh_token"), "rt-old");
}

TEST(Pkce, StoreThatRefusesTheWriteGivesItsOwnText)
{
    BrowserSignIn sign_in;
    // Set before the sign-in starts, so the browser part and the exchange go through and the first
    // save is what fails.
    sign_in.fixture.store->fail_writes_with("Cannot create an item in a locked collection");
    auto user = sign_in.run();
    ASSERT_FALSE(user.ok());
    EXPECT_EQ(user.error().message(), "Cannot create an item in a locked collection");
}

// Both runs share one account, one store and one task pool, so they must not get in each other's
// way: each has a listener and a state of its own, and a callback that went to the wrong one would
// fail its state check.
TEST(Pkce, TwoSignInsAtOnceEachGetTheirOwnCallback)
{
    BrowserSignIn sign_in;
    auto first = std::async(std::launch::async, [&] { return sign_in.run(); });
    auto second = std::async(std::launch::async, [&] { return sign_in.run(); });
    EXPECT_TRUE(first.get().ok());
    EXPECT_TRUE(second.get().ok());
    auto opened = sign_in.browser.opened();
    ASSERT_EQ(opened.size(), 2u);
    // Compares the addresses from the redirect address onwards, the part that holds the values
    // made for each sign-in.
    EXPECT_NE(opened[0].substr(opened[0].find("redirect_uri")), opened[1].substr(opened[1].find("redirect_uri")));
    EXPECT_EQ(sign_in.fixture.cloud.requests(token_path).size(), 2u);
}

TEST(Pkce, NoListenerWithoutAFreeDescriptor)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens files of its own (to check a type, to report), so under a
    // limit of no free descriptor it reports faults that are not there; the normal build runs this.
    GTEST_SKIP() << "the descriptor limit starves the sanitizer runtime";
#endif
    // Built before the limit is lowered, because the test cloud needs descriptors of its own.
    BrowserSignIn sign_in(FakeBrowser::Mode::never_calls_back);
    // The lowest free descriptor number becomes the limit, so the next socket cannot be made.
    int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    ::close(probe);
    // The old limit is put back right after the sign-in and before the checks, since a failing
    // ASSERT leaves the function at once and would let the later tests run without descriptors.
    rlimit saved {};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit tight = saved;
    // The soft limit is one more than the highest number allowed. If the probe got 9, then 0 to 8
    // are all in use, and a limit of 9 leaves no number for a new socket.
    tight.rlim_cur = static_cast<rlim_t>(probe);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    auto user = pkce_login(sign_in.fixture.account, sign_in.blocking);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_FALSE(user.ok());
    EXPECT_EQ(user.error().message(), "failed to bind loopback listener");
    // The listener comes first: without a port for the redirect address, the browser is not opened
    // at all.
    EXPECT_TRUE(sign_in.browser.opened().empty());
}

} // namespace
} // namespace vendelo::auth::testing
