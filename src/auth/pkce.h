// Browser sign-in: the authorization code grant with PKCE (S256) and a loopback
// redirect to http://127.0.0.1:<port>/callback. Opens the service's authorize page in
// the browser, waits (at most the settings' callback limit) for the browser to come
// back, exchanges the code for tokens, stores them and answers the profile.
#pragma once

#include "util/task_pool.h"
#include "auth/account.h"
#include "auth/records.h"
#include "util/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vendelo::auth {

// Errors: "failed to bind loopback listener", the socket's text for its port,
// "blocking task failed", "loopback callback failed", "token exchange failed",
// "token exchange error: <message>", "parse token response", the token store's texts,
// then those of fetch_me. The wait runs on `blocking`.
Result<UserProfile> pkce_login(const Account& account, TaskPool& blocking);

// Made anew for every sign-in: a 43-character verifier from 32 random bytes, its
// challenge, and a 22-character state from 16 random bytes.
struct PkceValues {
    std::string verifier;
    std::string challenge;
    std::string state;
};
Result<PkceValues> make_pkce_values();

// base64url without padding (RFC 4648, section 5).
std::string base64url(std::span<const std::uint8_t> bytes);
// base64url of the SHA-256 of the verifier's text.
Result<std::string> code_challenge(std::string_view verifier);
// "http://127.0.0.1:<port>/callback".
std::string redirect_uri(std::uint16_t port);
// <origin>/api/v1/sso/authorize?client_id=...&state=...
std::string authorize_address(std::string_view origin, std::string_view redirect, std::string_view challenge, std::string_view state);

} // namespace vendelo::auth
