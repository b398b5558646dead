// Password sign-in against the test cloud: what is sent, what is stored, every error text.
#include "auth/login.h"
#include "auth/session.h"
#include "auth_fixture.h"

#include <gtest/gtest.h>

namespace vendelo::auth::testing {
namespace {

using test::Fault;
using test::Reply;

const char* login_path = "/api/v1/auth/login";
// The account the test cloud knows. The error cases reuse its identifier with another password, so
// only the password is wrong there.
const LoginCredentials tester { "tester@example.com", "vendelo-test" };

// A sign-in is two requests: the login that brings the tokens, then the profile fetched with the
// new access token. The answer is the profile; the tokens show only in the store.
TEST(Login, StoresBothTokensAndAnswersTheProfile)
{
    CloudAccount fixture;
    auto user = login(fixture.account, tester);
    ASSERT_TRUE(user.ok()) << user.error().message();
    EXPECT_EQ(user->username, "tester");
    EXPECT_EQ(fixture.stored("access_token"), "at-1");
    EXPECT_EQ(fixture.stored("refresh_token"), "rt-1");
    auto seen = fixture.cloud.requests(login_path).at(0);
    EXPECT_EQ(seen.body, R"({"login":"tester@example.com","password":"vendelo-test"})");
    EXPECT_EQ(seen.header("content-type"), "application/json");
    // The login request must not carry a bearer token.
    EXPECT_FALSE(seen.header("authorization"));
}

TEST(Login, BodyCarriesTheTextsExactlyAsGiven)
{
    CloudAccount fixture;
    (void)login(fixture.account, LoginCredentials { "a\"b", "p\\w\xC3\xA9" });
    EXPECT_EQ(fixture.cloud.requests(login_path).at(0).body, "{\"login\":\"a\\\"b\",\"password\":\"p\\\\w\xC3\xA9\"}");
}

// The access token is replaced in every row; the refresh token only when the reply brings a
// non-empty one, with the body taking precedence over the cookie.
TEST(Login, RefreshTokenFromTheBodyOrElseFromTheCookie)
{
    struct Case {
        const char* label;
        const char* body;
        std::vector<std::string> cookies;
        std::string refresh; // stored afterwards; "rt-old" was stored before
    };
    // The rows also cover both spellings of the access token's name. In the third the first cookie
    // is empty and is passed over, so rt2 from the second is stored.
    const Case cases[] = {
        { "cookie only", R"({"accessToken":"at-c"})", { "quorvane_refresh=rt9; Path=/; HttpOnly" }, "rt9" },
        { "body wins", R"({"accessToken":"at-c","refreshToken":"rtB"})", { "quorvane_refresh=rt9; Path=/" }, "rtB" },
        { "second cookie when the first is empty", R"({"access_token":"at-c"})", { "quorvane_refresh=", "quorvane_refresh=rt2" }, "rt2" },
        { "neither keeps the earlier one", R"({"accessToken":"at-c"})", { "other=1" }, "rt-old" },
    };
    for (const auto& c : cases) {
        // A new cloud and store for each row, so that no token from the row before can pass for
        // this one's.
        CloudAccount fixture;
        // The cloud did not issue this token itself, so it has to be told of it, or the profile
        // request that follows the login would be refused.
        fixture.cloud.accept_access_token("at-c");
        fixture.store_tokens("at-old", "rt-old");
        Reply reply = Reply::json(200, c.body);
        for (const auto& cookie : c.cookies)
            reply.headers.emplace_back("Set-Cookie", cookie);
        fixture.cloud.inject("POST", login_path, reply, 1);
        auto user = login(fixture.account, tester);
        ASSERT_TRUE(user.ok()) << c.label << ": " << user.error().message();
        EXPECT_EQ(fixture.stored("access_token"), "at-c") << c.label;
        EXPECT_EQ(fixture.stored("refresh_token"), c.refresh) << c.label;
    }
}

TEST(Login, ErrorTexts)
{
    CloudAccount fixture;
    std::string post_failed = "POST " + fixture.cloud.url() + login_path + " failed";
    // A reply with no complete head is a failed POST, an error status is quoted with its text, and
    // a 2xx reply without a usable access token is a parse failure. Giving the token under both
    // spellings at once counts as unusable too.
    const std::pair<std::optional<Reply>, std::string> cases[] = {
        { std::nullopt, "login failed (401 Unauthorized): bad credentials" }, // the wrong password below
        { Reply::json(429, R"({"error":"slow down"})"), "login failed (429 Too Many Requests): slow down" },
        { Reply::text(503, "maintenance"), "login failed (503 Service Unavailable): maintenance" },
        { Reply::with_fault(Fault::DropConnection), post_failed },
        { Reply::json(200, "{}").faulty(Fault::CutHead), post_failed },
        { Reply::json(200, R"({"accessToken":"a","access_token":"b"})"), "parse login response" },
        { Reply::json(200, R"({"refreshToken":"r"})"), "parse login response" },
        { Reply::text(200, "welcome"), "parse login response" },
        { Reply::json(200, R"({"accessToken":"at-long-enough-to-cut"})").faulty(Fault::CutBody), "parse login response" },
    };
    for (const auto& [reply, text] : cases) {
        // With nothing injected, the wrong password reaches the cloud's own check and yields the
        // 401 of the first row.
        if (reply)
            fixture.cloud.inject("POST", login_path, *reply, 1);
        auto user = login(fixture.account, LoginCredentials { tester.identifier, "wrong" });
        ASSERT_FALSE(user.ok()) << text;
        EXPECT_EQ(user.error().message(), text);
    }
    // Checked once after all rows, since they share one store and a token kept by one of them
    // would still be there.
    EXPECT_EQ(fixture.stored("access_token"), std::nullopt) << "nothing is stored by a failed sign-in";

    // A second fixture, because the time limit is fixed when the account is made. Running out of
    // time before the head reads the same as a dropped connection.
    CloudAccount slow(1500);
    slow.cloud.inject("POST", login_path, Reply::json(200, "{}").delayed(std::chrono::seconds(60)), 1);
    auto timed_out = login(slow.account, tester);
    ASSERT_FALSE(timed_out.ok());
    EXPECT_EQ(timed_out.error().message(), "POST " + slow.cloud.url() + login_path + " failed");
}

TEST(Login, TheCredentialsNeverFollowARedirectToPlainHttpElsewhere)
{
    CloudAccount fixture;
    // 127.1 reaches this same cloud, but the rule counts it as another host.
    const std::string elsewhere = "http://127.1:" + std::to_string(fixture.cloud.port()) + "/elsewhere";
    // 307 and 308 ask the client to repeat the POST with its body, which would hand over the
    // password; 302 is usually followed with a GET.
    for (int status : { 302, 307, 308 }) {
        Reply redirect = Reply::text(status, "");
        redirect.headers.emplace_back("Location", elsewhere);
        fixture.cloud.inject("POST", login_path, redirect, 1);
        auto user = login(fixture.account, tester);
        ASSERT_FALSE(user.ok()) << status;
        // The refused redirect is reported as a failed request to the original address, not as a
        // status.
        EXPECT_EQ(user.error().message(), "POST " + fixture.cloud.url() + login_path + " failed") << status;
    }
    // Both addresses lead to this cloud, so a redirect that had been followed would be recorded
    // here.
    EXPECT_TRUE(fixture.cloud.requests("/elsewhere").empty()) << "the password went to another host";
    EXPECT_EQ(fixture.stored("access_token"), std::nullopt);
}

TEST(Login, StoreThatRefusesTheWriteGivesItsOwnText)
{
    CloudAccount fixture;
    // The store's message must come through unchanged, with nothing put in front of it.
    fixture.store->fail_writes_with("Cannot create an item in a locked collection");
    auto user = login(fixture.account, tester);
    ASSERT_FALSE(user.ok());
    EXPECT_EQ(user.error().message(), "Cannot create an item in a locked collection");
}

// The tokens are stored before the profile is fetched, so a failure of the second step leaves a
// usable sign-in behind.
TEST(Login, ProfileFailureKeepsTheTokensSoTheSessionStillWorks)
{
    CloudAccount fixture;
    // Injected for one request only: the sign-in's profile request meets the 500, and the one made
    // for session() below gets the cloud's normal answer.
    fixture.cloud.inject("GET", "/api/v1/auth/me", Reply::text(500, ""), 1);
    auto user = login(fixture.account, tester);
    ASSERT_FALSE(user.ok());
    EXPECT_EQ(user.error().message(), "/me failed (500 Internal Server Error): ");
    EXPECT_EQ(fixture.stored("access_token"), "at-1");
    EXPECT_EQ(fixture.stored("refresh_token"), "rt-1");
    EXPECT_TRUE(session(fixture.account).user);
}

} // namespace
} // namespace vendelo::auth::testing
