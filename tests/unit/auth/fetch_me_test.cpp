// The profile request against the test cloud: the three kinds of failure text, decided
// by whether a reply head arrived and whether its body could be read.
#include "auth_fixture.h"

#include <gtest/gtest.h>

namespace vendelo::auth::testing {
namespace {

using test::Fault;
using test::Reply;
using namespace std::chrono_literals;

const char* me_path = "/api/v1/auth/me";

TEST(FetchMe, SignedInUserAndTheRequestItSends)
{
    CloudAccount fixture;
    // Makes the cloud accept this token without a sign-in, so the profile request is the only one
    // under test.
    fixture.cloud.accept_access_token("at-x");
    auto user = fetch_me(fixture.account, "at-x");
    ASSERT_TRUE(user.ok()) << user.error().message();
    EXPECT_EQ(user->id, "u-1001");
    EXPECT_EQ(user->email, "tester@example.com");
    // at(0) throws when no request was recorded, which fails the test instead of reading past the
    // end.
    auto seen = fixture.cloud.requests(me_path).at(0);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.header("authorization"), "Bearer at-x");
    EXPECT_EQ(seen.header("user-agent"), "vendelo/0.1.11");
    EXPECT_EQ(seen.body, "");
}

TEST(FetchMe, ErrorTexts)
{
    // One injected reply and the text it must lead to. The label names the row in a failure, since
    // several rows expect the same text.
    struct Case {
        const char* label;
        std::optional<Reply> reply; // none: the cloud's own answer
        std::string text;
    };
    CloudAccount fixture;
    // Put together at run time because the cloud's address carries its port.
    std::string get_failed = "GET " + fixture.cloud.url() + me_path + " failed";
    // The rows follow one rule. Without a complete head the request itself failed. With an error
    // status the text gives the status and whatever body could be read, so a body cut short leaves
    // nothing after the colon. With a 2xx status, a body that is cut, is not JSON or has the wrong
    // shape is a parse failure. An error body that has no error member is quoted whole.
    const Case cases[] = {
        { "unknown token", std::nullopt, "/me failed (401 Unauthorized): invalid token" },
        { "error without an error member", Reply::json(403, R"({"message":"nope"})"), R"(/me failed (403 Forbidden): {"message":"nope"})" },
        { "empty error body", Reply::text(500, ""), "/me failed (500 Internal Server Error): " },
        { "status without a phrase", Reply::text(599, "busy"), "/me failed (599 <unknown status code>): busy" },
        { "numeric id", Reply::json(200, R"({"user":{"id":7}})"), "parse /me response" },
        { "user null", Reply::json(200, R"({"user":null})"), "parse /me response" },
        { "empty object", Reply::json(200, "{}"), "parse /me response" },
        { "not JSON", Reply::text(200, "<html>"), "parse /me response" },
        { "dropped before the head", Reply::with_fault(Fault::DropConnection), get_failed },
        { "head cut short", Reply::json(200, "{}").faulty(Fault::CutHead), get_failed },
        { "2xx body cut short", Reply::json(200, R"({"user":{"id":"u-1001","email":"tester@example.com"}})").faulty(Fault::CutBody), "parse /me response" },
        { "error body cut short counts as empty", Reply::json(401, R"({"error":"invalid token"})").faulty(Fault::CutBody), "/me failed (401 Unauthorized): " },
    };
    for (const auto& c : cases) {
        // Each reply is injected for a single request, so none is left over for the next row. The
        // row without a reply reaches the cloud's own check, which does not know the token.
        if (c.reply)
            fixture.cloud.inject("GET", me_path, *c.reply, 1);
        auto user = fetch_me(fixture.account, "at-unknown");
        ASSERT_FALSE(user.ok()) << c.label;
        EXPECT_EQ(user.error().message(), c.text) << c.label;
    }

    // Needs no browser opener, as fetching a profile opens no address. The error names the address
    // that was tried, though nothing ever answered there.
    Account nowhere(AccountSettings { closed_origin() }, fixture.store, {});
    auto refused = fetch_me(nowhere, "at-1");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "GET " + closed_origin() + me_path + " failed");
}

// The limit covers the whole request: what failed depends on where it ran out. (The
// limit is generous so that the head surely arrives in time where it should.)
TEST(FetchMe, TimeLimitBeforeTheHeadAndWhileReadingTheBody)
{
    // Three seconds for the whole request against stalls of sixty, so the limit is certain to
    // strike first and the test still ends soon.
    CloudAccount fixture(3000);
    // The same expired limit gives three texts: before the head it is a failed request, within a
    // 2xx body a parse failure, and within an error body a status with an empty text, just like
    // the cut bodies above.
    const std::pair<Reply, std::string> cases[] = {
        { Reply::json(200, "{}").delayed(60s), "GET " + fixture.cloud.url() + me_path + " failed" },
        { Reply::json(200, R"({"user":{"id":"u"}})").head_then_stall(60s), "parse /me response" },
        { Reply::json(401, R"({"error":"invalid token"})").head_then_stall(60s), "/me failed (401 Unauthorized): " },
    };
    for (const auto& [reply, text] : cases) {
        fixture.cloud.inject("GET", me_path, reply, 1);
        auto user = fetch_me(fixture.account, "at-1");
        ASSERT_FALSE(user.ok()) << text;
        EXPECT_EQ(user.error().message(), text);
    }
}

} // namespace
} // namespace vendelo::auth::testing
