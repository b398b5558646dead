// Password sign-in: POST /api/v1/auth/login, store the tokens, answer the profile.
#pragma once

#include "auth/account.h"
#include "auth/records.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vendelo::auth {

// Errors: "POST <address> failed", "login failed (<status>): <message>", "parse login
// response", the token store's texts, then those of fetch_me (the tokens stay stored).
Result<UserProfile> login(const Account& account, const LoginCredentials& credentials);

// The refresh token that the sign-in reply hands over as the cookie "quorvane_refresh"
// in a Set-Cookie header (the first non-empty one), or nothing.
std::optional<std::string> refresh_token_from_cookies(const std::vector<std::pair<std::string, std::string>>& headers);

} // namespace vendelo::auth
