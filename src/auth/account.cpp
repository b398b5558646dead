/*
 * Sends HTTP requests to the account service on behalf of the sign-in code and turns the outcomes
 * into results. Requests go through `send`, which keeps two failures apart: no reply head gives an
 * error, while a reply with any status gives an AccountReply that the caller must still check.
 * `post_json` wraps it for JSON bodies, `read_token_reply` decodes the tokens of a successful
 * reply, and `fetch_me` uses an access token to get the profile. An Account's methods here are
 * const, so one instance can be handed round by const reference.
 */
#include "auth/account.h"

#include "util/version.h"
#include "util/text.h"
#include "net/endpoints.h"
#include "platform/opener.h"

namespace vendelo::auth {

std::string AccountReply::error_text() const { return body ? text::to_valid_utf8(*body) : std::string(); }

Account::Account(AccountSettings settings, std::shared_ptr<platform::CredentialStore> credentials, BrowserOpener opener)
    : m_settings(std::move(settings)), m_http(net::HttpClientSettings { std::string("vendelo/") + app_version, m_settings.request_limit_ms, 0, true }), m_tokens(std::move(credentials)), m_opener(std::move(opener))
{
}

AccountSettings AccountSettings::from_environment()
{
    AccountSettings settings;
    settings.origin = net::account_url();
    return settings;
}

std::shared_ptr<Account> Account::for_app(const App& app, AccountSettings settings)
{
    // The callback below holds this shared pointer by value, so the opener lives at least as long
    // as the Account that keeps the callback.
    std::shared_ptr<platform::Opener> opener = app.services().opener;
    return std::make_shared<Account>(std::move(settings), app.services().credentials,
        [opener](const std::string& address) { (void)opener->open_web_address(address); });
}

const Account& Account::of(App& app)
{
    return app.shared<Account>([&app] { return for_app(app, AccountSettings::from_environment()); });
}

void Account::open_in_browser(const std::string& address) const
{
    if (m_opener)
        m_opener(address);
}

Result<AccountReply> Account::send(const net::HttpRequest& request, bool read_error_body) const
{
    // Passwords and tokens go out, sessions come back: every hop stays https or loopback.
    net::HttpRequest held = request;
    held.secure_hops_only = true;
    AccountReply reply;
    bool head = false;
    std::string body;
    auto sent = m_http.send_streaming(
        held,
        [&](const char* data, size_t size) {
            body.append(data, size);
            return true;
        },
        [&](long status, const std::vector<std::pair<std::string, std::string>>& headers) {
            head = true;
            reply.status = status;
            reply.headers = headers;
            return read_error_body || reply.ok();
        });
    // Once a head has arrived, a transfer that breaks off is still a reply: status and headers are
    // kept and only the body stays unset.
    if (!sent.ok() && !head)
        return sent.release_error();
    // The bytes gathered so far are handed over only after a complete transfer, so a cut-off body
    // is never taken for a whole one.
    if (sent.ok())
        reply.body = std::move(body);
    return reply;
}

Result<AccountReply> Account::post_json(std::string_view path, const Json& body, bool read_error_body) const
{
    net::HttpRequest request;
    request.method = "POST";
    request.url = address(path);
    request.headers = { { "Content-Type", "application/json" } };
    request.body = body.dump();
    return send(request, read_error_body);
}

// The status is not looked at here, so callers must have ruled out replies outside 2xx first.
Result<LoginResponse> read_token_reply(const AccountReply& reply, const std::string& unreadable)
{
    if (!reply.body)
        return Error(unreadable);
    auto tokens = read_login_response(*reply.body);
    if (!tokens.ok())
        return tokens.release_error().context(unreadable);
    return tokens.release_value();
}

Result<UserProfile> fetch_me(const Account& account, std::string_view access_token)
{
    net::HttpRequest request;
    request.url = account.address("/api/v1/auth/me");
    request.headers = { { "Authorization", "Bearer " + std::string(access_token) } };
    auto reply = account.send(request);
    if (!reply.ok())
        return reply.release_error().context("GET " + request.url + " failed");
    // `reply.ok()` above asks whether a reply came at all; `reply->ok()` asks whether its status
    // is 2xx.
    if (reply->ok()) {
        if (!reply->body)
            return Error("parse /me response");
        auto user = read_me_response(*reply->body);
        if (!user.ok())
            return user.release_error().context("parse /me response");
        return user.release_value();
    }
    return Error("/me failed (" + net::status_text(reply->status) + "): " + parse_error_message(reply->error_text()));
}

} // namespace vendelo::auth
