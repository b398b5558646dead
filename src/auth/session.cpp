#include "auth/session.h"

#include "net/http_client.h"

namespace vendelo::auth {

namespace {

// New tokens from the stored refresh token; the access token on success. The error
// texts stay inside: the session only learns that no one is signed in.
Result<std::string> refresh(const Account& account)
{
    auto refresh_token = account.tokens().load("refresh_token");
    if (!refresh_token)
        return Error("no stored refresh token");
    Json body = Json::object();
    body["client_id"] = "vendelo-desktop";
    body["grant_type"] = "refresh_token";
    body["refresh_token"] = *refresh_token;
    // A rejection's body is not read: it signs out at once, whatever the body does.
    auto reply = account.post_json("/api/v1/sso/token", body, false);
    if (!reply.ok())
        return reply.release_error().context("refresh request failed");
    if (!reply->ok()) {
        account.tokens().remove_tokens();
        return Error("refresh rejected (" + net::status_text(reply->status) + ")");
    }
    auto tokens = TRY(read_token_reply(*reply, "parse refresh response"));
    TRY_STATUS(account.tokens().save_tokens(tokens.access_token, tokens.refresh_token));
    return tokens.access_token;
}

} // namespace

AuthSession session(const Account& account)
{
    auto access_token = account.tokens().load("access_token");
    if (!access_token)
        return {};
    if (auto user = fetch_me(account, *access_token); user.ok())
        return AuthSession { user.release_value() };
    auto renewed = refresh(account);
    if (!renewed.ok())
        return {};
    auto user = fetch_me(account, renewed.value());
    if (!user.ok())
        return {};
    return AuthSession { user.release_value() };
}

void logout(const Account& account)
{
    if (auto access_token = account.tokens().load("access_token")) {
        net::HttpRequest request;
        request.method = "POST";
        request.url = account.address("/api/v1/auth/logout");
        // No body, and so no form Content-Type of libcurl's either.
        request.headers = { { "Authorization", "Bearer " + *access_token }, { "Content-Type", "" } };
        (void)account.send(request);
    }
    account.tokens().remove_tokens();
}

} // namespace vendelo::auth
