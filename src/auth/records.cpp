/*
 * Converts between the account service's JSON and the program's records. Reading first parses the
 * text with duplicate members kept, then lets a RecordReader fill the fields, so a repeated member
 * reaches the reader instead of silently replacing the first. Login replies pass through a
 * renaming step in between, which brings both spellings of the token names together. Writing is
 * separate and builds each object member by member in a fixed order.
 */
#include "auth/records.h"

#include <utility>
#include <vector>

namespace vendelo::auth {

namespace {

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The snake-case spellings become the camel-case names before the record is read, a
// repeated member kept, so "accessToken" next to "access_token" is a duplicate.
Json with_login_aliases(const Json& value)
{
    // Anything but an object passes through unchanged and is left for the record reader to judge.
    if (!value.is_object())
        return value;
    Json renamed = Json::object();
    // Members are appended through the underlying vector because the object's own insertion keeps
    // one member per key. With {"access_token":"a","accessToken":"b"} both must survive as
    // "accessToken" for the duplicate to be noticed.
    auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(renamed.get_ref<Json::object_t&>());
    for (const auto& [key, member] : value.items()) {
        std::string name = key == "access_token" ? "accessToken" : key == "refresh_token" ? "refreshToken"
                                                                                          : key;
        members.emplace_back(std::move(name), member);
    }
    return renamed;
}

} // namespace

Result<LoginResponse> read_login_response(std::string_view body)
{
    Json json = TRY(parse_json_keeping_duplicates(body));
    LoginResponse response;
    RecordReader record("LoginResponse");
    record.required("accessToken", response.access_token).optional("refreshToken", response.refresh_token);
    TRY_STATUS(record.read(with_login_aliases(json)));
    return response;
}

Result<UserProfile> read_me_response(std::string_view body)
{
    Json json = TRY(parse_json_keeping_duplicates(body));
    UserProfile user;
    RecordReader record("MeResponse");
    // The nested object is read by the UserProfile reader at the end of this file, so its rules
    // apply here as well.
    record.required("user", user);
    TRY_STATUS(record.read(json));
    return user;
}

Json serialize_user_profile(const UserProfile& profile)
{
    Json out = Json::object();
    out["id"] = profile.id;
    out["email"] = text_or_null(profile.email);
    out["username"] = text_or_null(profile.username);
    out["nickname"] = text_or_null(profile.nickname);
    out["avatarUrl"] = text_or_null(profile.avatar_url);
    out["customUrl"] = text_or_null(profile.custom_url);
    out["role"] = text_or_null(profile.role);
    return out;
}

Json serialize_auth_session(const AuthSession& session)
{
    Json out = Json::object();
    out["authenticated"] = session.user.has_value();
    // Without a user the member is left out altogether, not written as null.
    if (session.user)
        out["user"] = serialize_user_profile(*session.user);
    return out;
}

std::string parse_error_message(std::string_view body)
{
    // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
    // is no object, and so falls through to the raw body. {"error":"locked"} gives "locked", while
    // {"error":{"id":1}} comes back whole because its `error` is no string.
    Json json = Json::parse(body, nullptr, false);
    if (json.is_object()) {
        auto it = json.find("error");
        if (it != json.end() && it->is_string())
            return it->get<std::string>();
    }
    return std::string(body);
}

} // namespace vendelo::auth

namespace vendelo {

Result<auth::LoginCredentials> JsonRead<auth::LoginCredentials>::read(const Json& value)
{
    auth::LoginCredentials credentials;
    RecordReader record("LoginCredentials");
    record.required("identifier", credentials.identifier).required("password", credentials.password);
    TRY_STATUS(record.read(value));
    return credentials;
}

// Only `id` must be present. The member names match those written by `serialize_user_profile`, so
// a change to one belongs in the other too.
Result<auth::UserProfile> JsonRead<auth::UserProfile>::read(const Json& value)
{
    auth::UserProfile profile;
    RecordReader record("UserProfile");
    record.required("id", profile.id)
        .optional("email", profile.email)
        .optional("username", profile.username)
        .optional("nickname", profile.nickname)
        .optional("avatarUrl", profile.avatar_url)
        .optional("customUrl", profile.custom_url)
        .optional("role", profile.role);
    TRY_STATUS(record.read(value));
    return profile;
}

} // namespace vendelo
