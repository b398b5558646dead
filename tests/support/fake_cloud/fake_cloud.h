// The local test cloud: the account service on a loopback HTTP server of our own,
// with faults to inject, and the bucket's update manifest (never a newer Vendelo);
// beside it the store API, the public bucket and the private objects (StoreServer),
// which accept the account's access tokens. Used in process by the tests and as the
// program vendelo-devcloud.
//
//     FakeCloud cloud;                     // knows FakeCloud::test_user()
//     cloud.inject("GET", "/api/v1/auth/me", Reply::with_fault(Fault::CutHead), 1);
//     account_settings.origin = cloud.url();
//
// Tokens are "<prefix>at-N" (access) and "<prefix>rt-N" (refresh), codes "<prefix>code-N".
#pragma once

#include "support/fake_cloud/store_server.h"
#include "support/loopback_server.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo::test {

struct CloudUser {
    std::string identifier; // what the sign-in form takes (the e-mail address)
    std::string password;
    std::string profile; // the UserProfile as a JSON object text
};

class FakeCloud {
public:
    // tester@example.com, password "vendelo-test".
    static CloudUser test_user();

    explicit FakeCloud(std::uint16_t port = 0, std::string token_prefix = {}, std::uint16_t store_port = 0);
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    std::string url() const { return m_server.base_url(); }
    std::uint16_t port() const { return m_server.port(); }

    // The store API and the public bucket (one origin for both).
    StoreServer& store() { return m_store; }
    std::string store_url() const { return m_store.url(); }

    void add_user(CloudUser user);
    void set_password(const std::string& identifier, std::string password);

    // The next `times` requests of that method and path (-1: every one) are answered
    // with `reply` (a fault, a status, a wrong body) instead of the service's answer;
    // injections for one route queue up in the order given.
    void inject(const std::string& method, const std::string& path, Reply reply, int times = -1);

    // Every access token handed out so far stops working (as when they expire).
    void expire_access_tokens();
    // Tokens that fixed replies hand out themselves, valid for the test user.
    void accept_access_token(const std::string& token);
    void accept_refresh_token(const std::string& token);
    // Whether a refresh hands out a new refresh token (default) or only an access token.
    void set_refresh_rotates(bool rotates);

    bool access_token_valid(const std::string& token) const;
    bool refresh_token_valid(const std::string& token) const;

    // The requests for `path` (without the query), oldest first.
    std::vector<RecordedRequest> requests(std::string_view path) const;
    std::vector<RecordedRequest> requests() const { return m_server.requests(); }

private:
    struct Grant {
        std::string challenge;
        std::string redirect_uri;
        std::string user;
    };

    void route(const std::string& method, const std::string& path, Reply (FakeCloud::*answer)(const RecordedRequest&));
    Reply login(const RecordedRequest&);
    Reply me(const RecordedRequest&);
    Reply logout(const RecordedRequest&);
    Reply token(const RecordedRequest&);
    Reply authorize(const RecordedRequest&);
    Reply latest(const RecordedRequest&);
    Reply expire(const RecordedRequest&);

    // Issues a new pair for the user (the refresh token only when `with_refresh`).
    std::pair<std::string, std::string> issue(const std::string& user, bool with_refresh);
    std::optional<std::string> bearer_user(const RecordedRequest&) const;

    std::string m_prefix;
    mutable std::mutex m_mutex;
    std::vector<CloudUser> m_users;
    std::map<std::string, std::string> m_access;  // token -> identifier
    std::map<std::string, std::string> m_refresh; // token -> identifier
    std::map<std::string, Grant> m_codes;
    std::map<std::pair<std::string, std::string>, std::deque<std::pair<Reply, int>>> m_injected;
    bool m_refresh_rotates = true;
    int m_counter = 0;
    LoopbackServer m_server; // after the state: its thread stops before the state above goes
    StoreServer m_store;     // it asks the token table above
};

} // namespace vendelo::test
