/*
 * Signs a user in with a name and password. `login` posts the credentials, takes the access token
 * from the JSON body and the refresh token from the body or else from a cookie, stores both, and
 * then asks for the profile with the new access token. Storing comes before the profile request,
 * so a failure there does not undo the sign-in.
 */
#include "auth/login.h"

#include "net/http_client.h"
#include "util/text.h"

namespace vendelo::auth {

namespace {

std::string_view trim(std::string_view text)
{
    // The value holds visible ASCII and tabs only by now.
    auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> refresh_token_from_cookies(const std::vector<std::pair<std::string, std::string>>& headers)
{
    constexpr std::string_view prefix = "quorvane_refresh=";
    for (const auto& [name, value] : headers) {
        if (!text::equals_ignoring_ascii_case(name, "set-cookie"))
            continue;
        bool visible = true;
        // The unsigned type matters: as a signed char, a byte above 127 could be negative, and the
        // range is meant for values 0 to 255.
        for (unsigned char c : value)
            visible = visible && (c == '\t' || (c >= 32 && c <= 126));
        if (!visible)
            continue;
        // Attributes after the first ";" are cut off: "quorvane_refresh=abc; Path=/" leaves
        // "quorvane_refresh=abc", and then the token "abc".
        std::string_view pair = trim(std::string_view(value).substr(0, value.find(';')));
        if (pair.substr(0, prefix.size()) != prefix)
            continue;
        std::string_view token = trim(pair.substr(prefix.size()));
        // An empty value, as in a header that clears the cookie, does not end the search; a later
        // header may still carry a token.
        if (!token.empty())
            return std::string(token);
    }
    return std::nullopt;
}

Result<UserProfile> login(const Account& account, const LoginCredentials& credentials)
{
    Json body = Json::object();
    body["login"] = credentials.identifier;
    body["password"] = credentials.password;
    auto reply = account.post_json("/api/v1/auth/login", body);
    if (!reply.ok())
        return reply.release_error().context("POST " + account.address("/api/v1/auth/login") + " failed");
    if (!reply->ok())
        return Error("login failed (" + net::status_text(reply->status) + "): " + parse_error_message(reply->error_text()));

    std::optional<std::string> cookie_token = refresh_token_from_cookies(reply->headers);
    auto tokens = TRY(read_token_reply(*reply, "parse login response"));
    // The body's refresh token wins over the cookie's.
    TRY_STATUS(account.tokens().save_tokens(tokens.access_token, tokens.refresh_token ? tokens.refresh_token : cookie_token));
    return fetch_me(account, tokens.access_token);
}

} // namespace vendelo::auth
