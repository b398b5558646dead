// Reading the service's replies strictly and writing the page's records exactly.
#include "auth/login.h"
#include "auth/records.h"

#include <gtest/gtest.h>

namespace vendelo::auth {
namespace {

// Feeds literal JSON bodies and header lists to the auth parsers and compares the results, or the
// serialized text, with exact expected values. The cases are mostly tables walked by a loop, with
// the input or a label streamed into the failure message so the broken row can be found. Replies
// with a wrong type or a repeated member have to fail as a whole instead of giving partial data,
// while unknown members are ignored. Serialized text is compared byte for byte, so member order
// and explicit nulls are part of what is fixed here.
TEST(Records, LoginResponseMembersAndTheirSnakeCaseSpellings)
{
    struct Case {
        const char* body;
        std::optional<std::string> access;
        std::optional<std::string> refresh;
    };
    // An empty access means the whole read must fail. Giving a member twice is an error even
    // across its two spellings, and even if one is null: "refreshToken":"r" with
    // "refresh_token":null is refused. A lone null refresh token reads the same as a missing one.
    const Case cases[] = {
        { R"({"accessToken":"a","refreshToken":"r"})", "a", "r" },
        { R"({"access_token":"a","refresh_token":null})", "a", std::nullopt },
        { R"({"accessToken":"a","extra":[1]})", "a", std::nullopt },
        { R"({"accessToken":"a","access_token":"b"})", std::nullopt, std::nullopt },
        { R"({"accessToken":"a","accessToken":"b"})", std::nullopt, std::nullopt },
        { R"({"accessToken":"a","refreshToken":"r","refresh_token":null})", std::nullopt, std::nullopt },
        { R"({})", std::nullopt, std::nullopt },
        { R"({"accessToken":5})", std::nullopt, std::nullopt },
        { R"({"accessToken":"a"} x)", std::nullopt, std::nullopt },
        { "not json", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        auto read = read_login_response(c.body);
        // Has to be an ASSERT: a body that is read although the row expects failure would
        // otherwise reach *c.access below with nothing in it.
        ASSERT_EQ(read.ok(), c.access.has_value()) << c.body;
        if (!read.ok())
            continue;
        EXPECT_EQ(read->access_token, *c.access) << c.body;
        EXPECT_EQ(read->refresh_token, c.refresh) << c.body;
    }
}

TEST(Records, MeResponseNeedsAUserWithATextId)
{
    auto only_id = read_me_response(R"({"user":{"id":"u1"}})");
    ASSERT_TRUE(only_id.ok()) << only_id.error().message();
    // Missing optional members are written as null, not left out.
    EXPECT_EQ(serialize_user_profile(*only_id).dump(),
        R"({"id":"u1","email":null,"username":null,"nickname":null,"avatarUrl":null,"customUrl":null,"role":null})");

    // The input members are in reverse order with an unknown x added; the output still has its own
    // fixed order, starting with id.
    auto full = read_me_response(R"({"user":{"role":"admin","customUrl":"c","avatarUrl":"a","nickname":"n","username":"u","email":"e","id":"7","x":1}})");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(serialize_user_profile(*full).dump(),
        R"({"id":"7","email":"e","username":"u","nickname":"n","avatarUrl":"a","customUrl":"c","role":"admin"})");

    for (const char* unreadable : { R"({"user":{"id":7}})", R"({"user":null})", R"({})", R"({"user":{"id":"u","email":5}})",
             R"({"user":{"id":"u","id":"v"}})" })
        EXPECT_FALSE(read_me_response(unreadable).ok()) << unreadable;

    // Unlike the login reply, the profile takes the camelCase name alone. avatar_url counts as an
    // unknown member, so the read succeeds and the field stays empty.
    auto other_spelling = read_me_response(R"({"user":{"id":"u","avatar_url":"a"}})");
    ASSERT_TRUE(other_spelling.ok());
    EXPECT_FALSE(other_spelling->avatar_url) << "no other spelling is read as a member";
}

TEST(Records, SessionWithoutUserHasNoUserMember)
{
    EXPECT_EQ(serialize_auth_session(AuthSession {}).dump(), R"({"authenticated":false})");
    UserProfile user;
    user.id = "u1";
    AuthSession signed_in { user };
    EXPECT_EQ(serialize_auth_session(signed_in).dump(),
        R"({"authenticated":true,"user":{"id":"u1","email":null,"username":null,"nickname":null,"avatarUrl":null,"customUrl":null,"role":null}})");
}

TEST(Records, ErrorMessageIsTheErrorStringOrTheWholeBody)
{
    // Just a text value under "error" of an object is taken out. A number there, an array or plain
    // text gives the body back unchanged, and an empty body gives an empty message.
    const std::pair<const char*, const char*> cases[] = {
        { R"({"error":"invalid token"})", "invalid token" },
        { R"({"message":"nope"})", R"({"message":"nope"})" },
        { R"({"error":5})", R"({"error":5})" },
        { R"(["error"])", R"(["error"])" },
        { "plain text", "plain text" },
        { "", "" },
    };
    for (const auto& [body, message] : cases)
        EXPECT_EQ(parse_error_message(body), message) << body;
}

TEST(Records, RefreshTokenFromCookies)
{
    using Headers = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* label;
        Headers headers;
        std::optional<std::string> token;
    };
    // Header names match in any case, the cookie name exactly and at the start of the value. "
    // quorvane_refresh= t\t ;x" is cut at the semicolon and trimmed to "t". An empty or unusable
    // value does not end the search: the next Set-Cookie header is tried.
    const Case cases[] = {
        { "attributes after the value", { { "Set-Cookie", "quorvane_refresh=rt9; Path=/; HttpOnly" } }, "rt9" },
        { "an empty first value", { { "set-cookie", "quorvane_refresh=" }, { "SET-COOKIE", "quorvane_refresh=rt2" } }, "rt2" },
        { "name in another case", { { "Set-Cookie", "Quorvane_refresh=x" } }, std::nullopt },
        { "not at the start", { { "Set-Cookie", "a=b; quorvane_refresh=x" } }, std::nullopt },
        { "space before the equals sign", { { "Set-Cookie", "quorvane_refresh =x" } }, std::nullopt },
        { "value trimmed", { { "Set-Cookie", "  quorvane_refresh= t\t ;x" } }, "t" },
        { "a byte outside visible ASCII skips the value", { { "Set-Cookie", "quorvane_refresh=bad\x80" }, { "Set-Cookie", "quorvane_refresh=ok" } }, "ok" },
        { "other headers", { { "Cookie", "quorvane_refresh=x" }, { "X-Set-Cookie", "quorvane_refresh=y" } }, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(refresh_token_from_cookies(c.headers), c.token) << c.label;
}

} // namespace
} // namespace vendelo::auth
