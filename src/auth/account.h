// What every account operation shares: the account service's origin, the one HTTP
// client of the account code (user agent "vendelo/<the program's version>", 15 seconds
// per request, connecting and reading included), the token store and the browser opener. The
// commands keep one Account per App (App::shared), over the App's credential store and
// opener; tests build their own.
#pragma once

#include "auth/records.h"
#include "auth/token_store.h"
#include "core/app.h"
#include "net/http_client.h"
#include "platform/credential_store.h"
#include "util/result.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendelo::auth {

struct AccountSettings {
    std::string origin;            // scheme and host, no trailing "/"
    long request_limit_ms = 15000; // each request as a whole
    // How long the browser sign-in waits for the browser to come back.
    std::chrono::milliseconds callback_limit = std::chrono::minutes(10);

    // The program's: VENDELO_ACCOUNT_URL or the built-in origin, the default limits.
    static AccountSettings from_environment();
};

// Starts the user's browser on an address without waiting; failures are ignored.
using BrowserOpener = std::function<void(const std::string& address)>;

// One request's outcome when a reply head arrived: its status and headers, and the
// body, or nothing when the body could not be read completely.
struct AccountReply {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;

    bool ok() const { return status >= 200 && status <= 299; }
    // The body as text for an error message; one that could not be read counts as empty.
    std::string error_text() const;
};

class Account {
public:
    Account(AccountSettings settings, std::shared_ptr<platform::CredentialStore> credentials, BrowserOpener opener);

    // The App's account: its credential store and opener (both required), with `settings`.
    static std::shared_ptr<Account> for_app(const App& app, AccountSettings settings);
    // The App's one Account, built on first use from the environment's settings; tests
    // put their own in first.
    static const Account& of(App& app);

    const AccountSettings& settings() const { return m_settings; }
    const TokenStore& tokens() const { return m_tokens; }
    // The origin followed by `path`.
    std::string address(std::string_view path) const { return m_settings.origin + std::string(path); }
    void open_in_browser(const std::string& address) const;

    // Sends on the account client. No reply (connection, TLS, the time limit before the
    // head is complete, a head cut short) is the transport error. Without
    // `read_error_body`, a reply outside 2xx ends at its head (its body is none).
    Result<AccountReply> send(const net::HttpRequest& request, bool read_error_body = true) const;
    // POST of a JSON body to the origin followed by `path`, without an Authorization header.
    Result<AccountReply> post_json(std::string_view path, const Json& body, bool read_error_body = true) const;

private:
    AccountSettings m_settings;
    net::HttpClient m_http;
    TokenStore m_tokens;
    BrowserOpener m_opener;
};

// The tokens of a 2xx sign-in or token reply, or `unreadable` when its body could not
// be read or is no LoginResponse.
Result<LoginResponse> read_token_reply(const AccountReply& reply, const std::string& unreadable);

// The signed-in user's profile: "GET <address> failed" without a reply, "parse /me
// response" for an unreadable 2xx, "/me failed (<status>): <message>" otherwise.
Result<UserProfile> fetch_me(const Account& account, std::string_view access_token);

} // namespace vendelo::auth
