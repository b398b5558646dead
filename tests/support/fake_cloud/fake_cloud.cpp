/*
 * Answers sign-in requests from in-memory tables of users, codes and tokens, guarded by one mutex.
 * A request first passes the wrapper made by route(), which serves a queued injected reply if
 * there is one and otherwise calls the member handler. In the browser sign-in authorize() stores a
 * code with its challenge and redirect address, token() trades that code for a token pair through
 * issue(), and me() resolves the access token to a profile. The store is given a check against the
 * same access table.
 */
#include "support/fake_cloud/fake_cloud.h"

#include "auth/pkce.h"
#include "support/http_wire.h"

#include <nlohmann/json.hpp>

namespace vendelo::test {

namespace {

using nlohmann::json;

Reply json_reply(int status, const json& body) { return Reply::json(status, body.dump()); }
Reply error_reply(int status, const std::string& error) { return json_reply(status, json { { "error", error } }); }

std::string text_member(const json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The port of a redirect URI as the authorize address carries it, percent-encoded:
// http%3A%2F%2F127.0.0.1%3A<port>%2Fcallback. Nothing for any other form.
std::optional<std::string> loopback_redirect_port(const std::string& encoded)
{
    const std::string head = "http%3A%2F%2F127.0.0.1%3A", tail = "%2Fcallback";
    // The fixed parts take 25 and 11 characters, so more than 36 are needed; that guarantees at
    // least one character between them and keeps the two comparisons from overlapping. With port
    // 4567 the text has 40 characters and the middle 4 are returned.
    if (encoded.size() <= head.size() + tail.size() || encoded.compare(0, head.size(), head) != 0
        || encoded.compare(encoded.size() - tail.size(), tail.size(), tail) != 0)
        return std::nullopt;
    std::string port = encoded.substr(head.size(), encoded.size() - head.size() - tail.size());
    for (char c : port) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return port;
}

} // namespace

CloudUser FakeCloud::test_user()
{
    return CloudUser { "tester@example.com", "vendelo-test",
        R"({"id":"u-1001","email":"tester@example.com","username":"tester","nickname":"Test User","avatarUrl":null,"customUrl":null,"role":"user"})" };
}

// latest() builds its address from m_server, which therefore has to be constructed before the body
// runs. The store gets a fixed copy of that reply, which publish_update() can replace.
FakeCloud::FakeCloud(std::uint16_t port, std::string token_prefix, std::uint16_t store_port)
    : m_prefix(std::move(token_prefix)), m_server(port), m_store([this](const std::string& token) { return access_token_valid(token); }, store_port)
{
    m_store.set_document("/vendelo/latest.json", latest(RecordedRequest {}).body);
    m_users.push_back(test_user());
    route("POST", "/api/v1/auth/login", &FakeCloud::login);
    route("GET", "/api/v1/auth/me", &FakeCloud::me);
    route("POST", "/api/v1/auth/logout", &FakeCloud::logout);
    route("POST", "/api/v1/sso/token", &FakeCloud::token);
    route("GET", "/api/v1/sso/authorize", &FakeCloud::authorize);
    route("GET", "/vendelo/latest.json", &FakeCloud::latest);
    route("POST", "/devcloud/expire-access-tokens", &FakeCloud::expire);
}

void FakeCloud::route(const std::string& method, const std::string& path, Reply (FakeCloud::*answer)(const RecordedRequest&))
{
    // The lock covers only the injection lookup: handlers lock m_mutex themselves and it is not
    // recursive, so calling one inside this block would deadlock.
    m_server.route(method, path, [this, method, path, answer](const RecordedRequest& request) {
        {
            std::lock_guard lock(m_mutex);
            auto it = m_injected.find({ method, path });
            if (it != m_injected.end() && !it->second.empty()) {
                auto& [reply, times] = it->second.front();
                // Copied before pop_front() destroys the queued element. With times 2 the first
                // request leaves 1 and the second reaches 0 and removes the entry; with -1 it
                // stays at the front, so replies queued behind it are not reached.
                Reply answer = reply;
                if (times > 0 && --times == 0)
                    it->second.pop_front();
                return answer;
            }
        }
        return (this->*answer)(request);
    });
}

void FakeCloud::add_user(CloudUser user)
{
    std::lock_guard lock(m_mutex);
    m_users.push_back(std::move(user));
}

void FakeCloud::set_password(const std::string& identifier, std::string password)
{
    std::lock_guard lock(m_mutex);
    for (auto& user : m_users) {
        if (user.identifier == identifier)
            user.password = password;
    }
}

void FakeCloud::inject(const std::string& method, const std::string& path, Reply reply, int times)
{
    std::lock_guard lock(m_mutex);
    // A count of 0 must not be queued: the wrapper removes an entry only when counting down from a
    // positive number, so it would answer forever.
    if (times != 0)
        m_injected[{ method, path }].emplace_back(std::move(reply), times);
}

// Refresh tokens stay valid, so a client can still get a new access token through token(). This
// takes the lock itself; callers must not hold it.
void FakeCloud::expire_access_tokens()
{
    std::lock_guard lock(m_mutex);
    m_access.clear();
}

void FakeCloud::accept_access_token(const std::string& token)
{
    std::lock_guard lock(m_mutex);
    m_access[token] = test_user().identifier;
}

void FakeCloud::accept_refresh_token(const std::string& token)
{
    std::lock_guard lock(m_mutex);
    m_refresh[token] = test_user().identifier;
}

void FakeCloud::set_refresh_rotates(bool rotates)
{
    std::lock_guard lock(m_mutex);
    m_refresh_rotates = rotates;
}

bool FakeCloud::access_token_valid(const std::string& token) const
{
    std::lock_guard lock(m_mutex);
    return m_access.count(token) > 0;
}

bool FakeCloud::refresh_token_valid(const std::string& token) const
{
    std::lock_guard lock(m_mutex);
    return m_refresh.count(token) > 0;
}

std::vector<RecordedRequest> FakeCloud::requests(std::string_view path) const
{
    std::vector<RecordedRequest> out;
    for (auto& request : m_server.requests()) {
        if (request.path == path)
            out.push_back(std::move(request));
    }
    return out;
}

// The caller must hold m_mutex. Both tokens of a pair share one number, and authorize() draws from
// the same counter: a first sign-in by browser yields code-1, then at-2 and rt-2. Without
// with_refresh the second string is empty.
std::pair<std::string, std::string> FakeCloud::issue(const std::string& user, bool with_refresh)
{
    int n = ++m_counter;
    std::string access = m_prefix + "at-" + std::to_string(n);
    m_access[access] = user;
    std::string refresh;
    if (with_refresh) {
        refresh = m_prefix + "rt-" + std::to_string(n);
        m_refresh[refresh] = user;
    }
    return { access, refresh };
}

// The caller must hold m_mutex. The scheme is matched with exact case; 7 is the length of "Bearer"
// and its space.
std::optional<std::string> FakeCloud::bearer_user(const RecordedRequest& request) const
{
    auto authorization = request.header("authorization");
    if (!authorization || authorization->rfind("Bearer ", 0) != 0)
        return std::nullopt;
    auto it = m_access.find(authorization->substr(7));
    if (it == m_access.end())
        return std::nullopt;
    return it->second;
}

Reply FakeCloud::login(const RecordedRequest& request)
{
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object())
        return error_reply(400, "invalid request");
    std::string login = text_member(body, "login"), password = text_member(body, "password");
    std::lock_guard lock(m_mutex);
    for (const auto& user : m_users) {
        // The username lives only in the profile text, which must be valid JSON, as this parse
        // throws otherwise. The emptiness test below keeps a user without a username from matching
        // an empty login.
        std::string username = text_member(json::parse(user.profile), "username");
        if ((login == user.identifier || (!username.empty() && login == username)) && password == user.password) {
            auto [access, refresh] = issue(user.identifier, true);
            return json_reply(200, json { { "accessToken", access }, { "refreshToken", refresh } });
        }
    }
    return error_reply(401, "bad credentials");
}

Reply FakeCloud::me(const RecordedRequest& request)
{
    std::lock_guard lock(m_mutex);
    auto user = bearer_user(request);
    if (!user)
        return error_reply(401, "invalid token");
    for (const auto& known : m_users) {
        // The profile is pasted in as text, so its members and nulls appear in the body exactly as
        // they were given.
        if (known.identifier == *user)
            return Reply::json(200, R"({"user":)" + known.profile + "}");
    }
    return error_reply(401, "invalid token");
}

Reply FakeCloud::logout(const RecordedRequest& request)
{
    std::lock_guard lock(m_mutex);
    if (auto authorization = request.header("authorization"); authorization && authorization->rfind("Bearer ", 0) == 0)
        m_access.erase(authorization->substr(7));
    Reply reply;
    reply.status = 204;
    return reply;
}

Reply FakeCloud::token(const RecordedRequest& request)
{
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object())
        return error_reply(400, "invalid request");
    if (text_member(body, "client_id") != "vendelo-desktop")
        return error_reply(400, "invalid_client");
    std::string grant = text_member(body, "grant_type");
    std::lock_guard lock(m_mutex);
    if (grant == "refresh_token") {
        auto it = m_refresh.find(text_member(body, "refresh_token"));
        if (it == m_refresh.end())
            return error_reply(400, "invalid_grant");
        // The user is copied first because erasing invalidates the iterator. With rotation the old
        // refresh token ends here and a new one is issued; without it the old one keeps working
        // and the reply has no refreshToken member.
        std::string user = it->second;
        if (m_refresh_rotates)
            m_refresh.erase(it);
        auto [access, refresh] = issue(user, m_refresh_rotates);
        json reply { { "accessToken", access } };
        if (m_refresh_rotates)
            reply["refreshToken"] = refresh;
        return json_reply(200, reply);
    }
    if (grant == "authorization_code") {
        auto it = m_codes.find(text_member(body, "code"));
        if (it == m_codes.end())
            return error_reply(400, "invalid_grant");
        // The code is gone before the verifier and redirect address are checked, so a failed
        // attempt uses it up too.
        Grant granted = it->second;
        m_codes.erase(it); // a code works once
        auto challenge = auth::code_challenge(text_member(body, "code_verifier"));
        if (granted.redirect_uri != text_member(body, "redirect_uri") || !challenge.ok() || granted.challenge != *challenge)
            return error_reply(400, "invalid_grant");
        auto [access, refresh] = issue(granted.user, true);
        return json_reply(200, json { { "accessToken", access }, { "refreshToken", refresh } });
    }
    return error_reply(400, "unsupported_grant_type");
}

Reply FakeCloud::authorize(const RecordedRequest& request)
{
    // Values stay percent-encoded, which is why the scope is compared with %20 and the state can
    // go into the redirect unchanged.
    auto query = query_of(request.target);
    auto port = loopback_redirect_port(query["redirect_uri"]);
    const std::string& challenge = query["code_challenge"];
    // An S256 challenge is a 32-byte hash in unpadded base64url: 256 bits at 6 per character take
    // 43 characters.
    bool challenge_shape = challenge.size() == 43 && challenge.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
    if (query["client_id"] != "vendelo-desktop" || query["response_type"] != "code" || query["code_challenge_method"] != "S256"
        || query["scope"] != "openid%20profile" || !port || !challenge_shape || query["state"].empty())
        return Reply::text(400, "invalid authorize request");
    // Rebuilt in decoded form, because token() compares it with the plain redirect_uri from its
    // JSON body. The code is issued to the test user without asking for a password.
    std::string redirect = "http://127.0.0.1:" + *port + "/callback";
    std::lock_guard lock(m_mutex);
    std::string code = m_prefix + "code-" + std::to_string(++m_counter);
    m_codes[code] = Grant { challenge, redirect, test_user().identifier };
    Reply reply = Reply::text(302, "");
    reply.headers.emplace_back("Location", redirect + "?code=" + code + "&state=" + query["state"]);
    return reply;
}

Reply FakeCloud::latest(const RecordedRequest&)
{
    // The running version: nothing newer is ever offered.
    return json_reply(200, json { { "version", "0.1.11" }, { "url", url() + "/vendelo/vendelo" }, { "notes", nullptr }, { "pubDate", nullptr } });
}

Reply FakeCloud::expire(const RecordedRequest&)
{
    expire_access_tokens();
    Reply reply;
    reply.status = 204;
    return reply;
}

} // namespace vendelo::test
