/*
 * Runs the browser sign-in from fresh secrets to the stored tokens. `pkce_login` makes the
 * verifier, challenge and state, binds a loopback listener, and sends the browser to the authorize
 * address with the challenge and state. The callback server checks the returned state and yields
 * the code, which `exchange_code` trades for tokens together with the verifier. The verifier
 * leaves the program only in that last request, which lets the service tie the code to whoever
 * started the sign-in.
 */
#include "auth/pkce.h"

#include "auth/callback_server.h"
#include "crypto/sha256.h"
#include "util/text.h"
#include "platform/loopback_socket.h"
#include "platform/secure_random.h"

namespace vendelo::auth {

namespace {

constexpr std::string_view client_id = "vendelo-desktop";

// `redirect` must be the very string sent in the authorize address, since the authorization code
// grant compares the two.
Result<UserProfile> exchange_code(const Account& account, const std::string& code, const std::string& redirect, const std::string& verifier)
{
    // The member order is part of the request.
    Json body = Json::object();
    body["grant_type"] = "authorization_code";
    body["code"] = code;
    body["redirect_uri"] = redirect;
    body["code_verifier"] = verifier;
    body["client_id"] = client_id;
    auto reply = account.post_json("/api/v1/sso/token", body);
    if (!reply.ok())
        return reply.release_error().context("token exchange failed");
    if (!reply->ok())
        return Error("token exchange error: " + parse_error_message(reply->error_text()));
    auto tokens = TRY(read_token_reply(*reply, "parse token response"));
    TRY_STATUS(account.tokens().save_tokens(tokens.access_token, tokens.refresh_token));
    return fetch_me(account, tokens.access_token);
}

} // namespace

std::string base64url(std::span<const std::uint8_t> bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The exact unpadded length, rounded up: 32 bytes give (128 + 2) / 3 = 43 characters, 16 bytes
    // give 66 / 3 = 22.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, read as four 6-bit indexes from the top: 4D 61 6E becomes
        // "TWFu".
        std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out += alphabet[(group >> shift) & 0x3F];
    }
    std::size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and two give three, the missing low bits being zero:
    // 4D becomes "TQ", 4D 61 becomes "TWE".
    if (rest) {
        std::uint32_t group = bytes[i] << 16;
        if (rest == 2)
            group |= bytes[i + 1] << 8;
        out += alphabet[(group >> 18) & 0x3F];
        out += alphabet[(group >> 12) & 0x3F];
        if (rest == 2)
            out += alphabet[(group >> 6) & 0x3F];
    }
    return out;
}

Result<std::string> code_challenge(std::string_view verifier)
{
    // The hash covers the verifier's characters, not the 32 random bytes behind them, because the
    // service sees only the text. The digest is raw bytes, hence the cast below.
    std::string digest = TRY(crypto::sha256(verifier));
    return base64url(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(digest.data()), digest.size()));
}

Result<PkceValues> make_pkce_values()
{
    auto verifier_bytes = TRY(platform::secure_random_bytes(32));
    auto state_bytes = TRY(platform::secure_random_bytes(16));
    PkceValues values;
    values.verifier = base64url(verifier_bytes);
    values.challenge = TRY(code_challenge(values.verifier));
    values.state = base64url(state_bytes);
    return values;
}

std::string redirect_uri(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/callback"; }

std::string authorize_address(std::string_view origin, std::string_view redirect, std::string_view challenge, std::string_view state)
{
    // The challenge and the client id go in unencoded because they hold only letters, digits, "-"
    // and "_". The redirect needs encoding for its ":" and "/".
    return std::string(origin) + "/api/v1/sso/authorize?client_id=" + std::string(client_id)
        + "&response_type=code&redirect_uri=" + text::percent_encode(redirect) + "&code_challenge=" + std::string(challenge)
        + "&code_challenge_method=S256&scope=" + text::percent_encode("openid profile") + "&state=" + text::percent_encode(state);
}

Result<UserProfile> pkce_login(const Account& account, TaskPool& blocking)
{
    PkceValues values = TRY(make_pkce_values());
    auto bound = platform::LoopbackListener::bind();
    if (!bound.ok())
        return bound.release_error().context("failed to bind loopback listener");
    platform::LoopbackListener listener = bound.release_value();
    // The redirect address contains the port, so the listener must be bound before the authorize
    // address can be built.
    std::uint16_t port = TRY(listener.port());
    std::string redirect = redirect_uri(port);

    // The listener already listens: a browser that connects before the wait starts
    // waits in the backlog.
    account.open_in_browser(authorize_address(account.settings().origin, redirect, values.challenge, values.state));
    (void)listener.set_blocking();

    // The limit starts counting once the browser has been asked to open.
    auto deadline = std::chrono::steady_clock::now() + account.settings().callback_limit;
    std::optional<Result<std::string>> served;
    try {
        // The task borrows local variables by reference, so this function must not return before
        // it has finished. The listener is moved out here and must not be used afterwards.
        served.emplace(blocking.run_and_wait([&] { return serve_signin_callback(std::move(listener), values.state, deadline); }));
    } catch (const std::exception& exception) {
        return Error("blocking task failed").caused_by(exception.what());
    }
    if (!served->ok())
        return served->release_error().context("loopback callback failed");
    return exchange_code(account, served->value(), redirect, values.verifier);
}

} // namespace vendelo::auth
