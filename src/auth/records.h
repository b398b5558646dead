// The JSON records of the account service and of the page: what is read from replies
// and arguments (strictly: a member given twice is unreadable, a wrong type too) and
// what the commands answer.
#pragma once

#include "util/json.h"
#include "util/json_read.h"
#include "util/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace vendelo::auth {

// The argument `credentials` of auth_login.
struct LoginCredentials {
    std::string identifier;
    std::string password;
};

// The reply of the sign-in and of both token grants; `access_token` and `refresh_token`
// are read as the same members.
struct LoginResponse {
    std::string access_token;
    std::optional<std::string> refresh_token;
};

struct UserProfile {
    std::string id;
    std::optional<std::string> email;
    std::optional<std::string> username;
    std::optional<std::string> nickname;
    std::optional<std::string> avatar_url;
    std::optional<std::string> custom_url;
    std::optional<std::string> role;
};

struct AuthSession {
    std::optional<UserProfile> user; // none: no one is signed in
};

// Reply bodies; the error is the reader's message.
Result<LoginResponse> read_login_response(std::string_view body);
// The `user` of a /me reply.
Result<UserProfile> read_me_response(std::string_view body);

// All seven members in order, absent ones as null.
Json serialize_user_profile(const UserProfile& profile);
// {"authenticated":false}, or {"authenticated":true,"user":{...}}.
Json serialize_auth_session(const AuthSession& session);

// The message of a failed reply: the string member `error` of a JSON object body,
// otherwise the whole body as it is.
std::string parse_error_message(std::string_view body);

} // namespace vendelo::auth

namespace vendelo {

template<>
struct JsonRead<auth::LoginCredentials> {
    static Result<auth::LoginCredentials> read(const Json& value);
};
template<>
struct JsonRead<auth::UserProfile> {
    static Result<auth::UserProfile> read(const Json& value);
};

} // namespace vendelo
