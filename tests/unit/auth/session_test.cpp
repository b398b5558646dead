// The session check with its one refresh, and sign-out, against the test cloud.
#include "auth/login.h"
#include "auth/session.h"
#include "auth_fixture.h"

#include <gtest/gtest.h>

namespace vendelo::auth::testing {
namespace {

using test::Fault;
using test::Reply;

// Runs session() and logout() against the fixture's cloud, then looks at two things: which tokens
// are left in the store and which requests the cloud saw. Tokens get into the store by a real
// login or by store_tokens, and replies injected beforehand take the place of the cloud's own
// answers. The central rule is when tokens survive: a refusal of the refresh deletes both, while a
// missing or unreadable reply keeps both for a later try. The two paths serve both to filter the
// request log and to inject replies, so they have to equal what the client really requests.
const char* token_path = "/api/v1/sso/token";
const char* me_path = "/api/v1/auth/me";

TEST(Session, SignedInWithTheStoredAccessToken)
{
    CloudAccount fixture;
    ASSERT_TRUE(login(fixture.account, LoginCredentials { "tester@example.com", "vendelo-test" }).ok());
    auto now = session(fixture.account);
    ASSERT_TRUE(now.user);
    EXPECT_EQ(now.user->id, "u-1001");
    EXPECT_TRUE(fixture.cloud.requests(token_path).empty()) << "no refresh while the access token works";
}

// Login leaves at-1 and rt-1 in the store. The profile request with at-1 is refused, rt-1 is
// exchanged for at-2 and rt-2, and the profile is asked for again with the new token.
TEST(Session, ExpiredAccessTokenIsRefreshedOnceAndTheNewPairStored)
{
    CloudAccount fixture;
    ASSERT_TRUE(login(fixture.account, LoginCredentials { "tester@example.com", "vendelo-test" }).ok());
    fixture.cloud.expire_access_tokens();
    auto now = session(fixture.account);
    ASSERT_TRUE(now.user);
    auto refreshes = fixture.cloud.requests(token_path);
    // Stops the test before refreshes[0] is read from an empty list.
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].body, R"({"client_id":"vendelo-desktop","grant_type":"refresh_token","refresh_token":"rt-1"})");
    // The refresh token travels in the body; the expired access token must not be sent along.
    EXPECT_FALSE(refreshes[0].header("authorization"));
    EXPECT_EQ(fixture.stored("access_token"), "at-2");
    EXPECT_EQ(fixture.stored("refresh_token"), "rt-2");
    EXPECT_FALSE(fixture.cloud.refresh_token_valid("rt-1")) << "the service rotated it";
    EXPECT_EQ(fixture.cloud.requests(me_path).size(), 3u) << "sign-in, the rejected check, the check after the refresh";
}

TEST(Session, Outcomes)
{
    struct Case {
        const char* label;
        // False stores the refresh token alone, without an access token.
        bool stored_access;
        std::optional<Reply> me;       // for the first profile request; none: the cloud's answer
        std::optional<Reply> refresh;  // none: the cloud's answer
        std::optional<Reply> me_after; // for the profile request after a refresh
        bool signed_in;
        std::optional<std::string> access_after;
        std::optional<std::string> refresh_after;
    };
    // A refresh answered with 400 or 503 empties the store, whereas a dropped connection, a cut
    // body or a 200 without an access token leaves at-s and rt-s. New tokens are stored before the
    // second profile request, so they remain even if that one fails. A 500 to the first profile
    // request leads to a refresh just as a 401 does.
    const Case cases[] = {
        { "refresh token only: nothing is sent", false, {}, {}, {}, false, std::nullopt, "rt-s" },
        { "access rejected, refresh rejected: both deleted", true, Reply::json(401, R"({"error":"invalid token"})"),
            Reply::json(400, R"({"error":"invalid_grant"})"), {}, false, std::nullopt, std::nullopt },
        { "refresh answered 5xx signs out too", true, Reply::text(500, ""), Reply::text(503, ""), {}, false, std::nullopt, std::nullopt },
        { "a rejection's body is not waited for", true, Reply::text(500, ""),
            Reply::json(400, R"({"error":"invalid_grant"})").head_then_stall(std::chrono::minutes(10)), {}, false, std::nullopt, std::nullopt },
        { "refresh without a new refresh token keeps the old one", true, Reply::text(500, ""),
            Reply::json(200, R"({"accessToken":"at-n"})"), {}, true, "at-n", "rt-s" },
        { "profile fails after the refresh: new tokens stay", true, Reply::text(500, ""),
            Reply::json(200, R"({"access_token":"at-n","refresh_token":"rt-n"})"), Reply::text(500, ""), false, "at-n", "rt-n" },
        { "refresh without a reply keeps both", true, Reply::text(500, ""), Reply::with_fault(Fault::DropConnection), {}, false, "at-s", "rt-s" },
        { "unreadable refresh reply keeps both", true, Reply::text(500, ""), Reply::json(200, R"({"refreshToken":"r"})"), {}, false, "at-s", "rt-s" },
        { "refresh reply cut short keeps both", true, Reply::text(500, ""),
            Reply::json(200, R"({"accessToken":"at-long-enough"})").faulty(Fault::CutBody), {}, false, "at-s", "rt-s" },
    };
    for (const auto& c : cases) {
        CloudAccount fixture;
        // Lets the profile request after a refresh succeed with the cloud's own answer, which the
        // row that ends signed in with at-n depends on.
        fixture.cloud.accept_access_token("at-n");
        // With rt-s acceptable to the cloud, the row that has no access token cannot end signed
        // out merely because its refresh token was bad.
        fixture.cloud.accept_refresh_token("rt-s");
        if (c.stored_access)
            fixture.store_tokens("at-s", "rt-s");
        else
            (void)fixture.account.tokens().save("refresh_token", "rt-s");
        // The count of 1 limits the reply to the first profile request; the one after the refresh
        // falls through to the cloud unless me_after is injected too.
        if (c.me)
            fixture.cloud.inject("GET", me_path, *c.me, 1);
        if (c.refresh)
            fixture.cloud.inject("POST", token_path, *c.refresh, 1);
        // Same method and path as the first injected reply, so this one is added after it, in the
        // order in which the requests are made.
        if (c.me_after)
            fixture.cloud.inject("GET", me_path, *c.me_after, 1);
        EXPECT_EQ(session(fixture.account).user.has_value(), c.signed_in) << c.label;
        EXPECT_EQ(fixture.stored("access_token"), c.access_after) << c.label;
        EXPECT_EQ(fixture.stored("refresh_token"), c.refresh_after) << c.label;
        // Being signed out would look the same if a refresh had been tried and had failed; the
        // empty request log tells the two apart.
        if (!c.stored_access) {
            EXPECT_TRUE(fixture.cloud.requests().empty()) << c.label;
        }
    }
}

TEST(Session, ServiceUnreachableKeepsTheTokensForTheNextCheck)
{
    CloudAccount fixture;
    ASSERT_TRUE(login(fixture.account, LoginCredentials { "tester@example.com", "vendelo-test" }).ok());
    // A second account over the same store, so whatever it did to the tokens would show in
    // fixture.stored and in the last check.
    Account unreachable(AccountSettings { closed_origin() }, fixture.store, {});
    EXPECT_FALSE(session(unreachable).user);
    EXPECT_EQ(fixture.stored("access_token"), "at-1");
    EXPECT_EQ(fixture.stored("refresh_token"), "rt-1");
    EXPECT_TRUE(session(fixture.account).user) << "signed in again without a password";
}

TEST(Logout, TellsTheServiceThenDeletesBothTokens)
{
    CloudAccount fixture;
    fixture.store_tokens("at-s", "rt-s");
    logout(fixture.account);
    auto seen = fixture.cloud.requests("/api/v1/auth/logout");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    // Shows that the access token is read before it is deleted: the service needs it to know which
    // session ends.
    EXPECT_EQ(seen[0].header("authorization"), "Bearer at-s");
    EXPECT_EQ(seen[0].header("content-length"), "0");
    EXPECT_FALSE(seen[0].header("content-type"));
    EXPECT_EQ(fixture.stored("access_token"), std::nullopt);
    EXPECT_EQ(fixture.stored("refresh_token"), std::nullopt);
}

TEST(Logout, DeletesBothWhateverTheServiceDoes)
{
    {
        CloudAccount fixture;
        (void)fixture.account.tokens().save("refresh_token", "rt-s");
        logout(fixture.account);
        EXPECT_TRUE(fixture.cloud.requests().empty()) << "without an access token nothing is sent";
        EXPECT_EQ(fixture.stored("refresh_token"), std::nullopt);
    }
    // A dropped connection, an error status and a reply held back for 60 seconds must all end with
    // both tokens gone. Sign-out on this machine does not depend on the service agreeing.
    for (auto reply : { Reply::with_fault(Fault::DropConnection), Reply::text(500, "x"),
             Reply::text(200, "").delayed(std::chrono::seconds(60)) }) {
        CloudAccount fixture(1500);
        fixture.store_tokens("at-s", "rt-s");
        fixture.cloud.inject("POST", "/api/v1/auth/logout", reply, 1);
        logout(fixture.account);
        EXPECT_EQ(fixture.stored("access_token"), std::nullopt);
        EXPECT_EQ(fixture.stored("refresh_token"), std::nullopt);
    }
}

} // namespace
} // namespace vendelo::auth::testing
