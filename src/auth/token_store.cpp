/*
 * Moves token text in and out of the credential store and converts it between UTF-8 and UTF-16LE
 * on the way. Loading, saving and removing a key each check first that it can be addressed, then
 * build the same target from it, so an entry that was saved is found again under the same key.
 * Saving encodes the text and loading decodes it, and the two conversions must stay exact inverses
 * for valid text. The pair operations at the end are built from the single-key ones and fix the
 * two key names.
 */
#include "auth/token_store.h"

#include <unicode/ustring.h>

namespace vendelo::auth {

namespace {

constexpr std::string_view service_name = "vendelo";
// The limits of a generic credential's names, in UTF-16 code units.
constexpr std::size_t max_target_units = 32767;
constexpr std::size_t max_user_units = 513;

// Holds the reason a key cannot be used, or nothing when it can. Sizes are halved because the
// converter returns bytes, two to a code unit. The user name limit is the one reached first: a key
// of 513 units passes and makes a target of only 521, while 514 units are refused.
std::optional<Error> address_error(std::string_view key)
{
    if (key.empty())
        return Error("failed to open keyring entry").caused_by("empty entry name");
    if (utf16le_from_utf8(token_target(key)).size() / 2 > max_target_units || utf16le_from_utf8(key).size() / 2 > max_user_units)
        return Error("failed to open keyring entry").caused_by("entry name too long");
    return std::nullopt;
}

} // namespace

std::string token_target(std::string_view key) { return std::string(key) + "." + std::string(service_name); }

std::string utf16le_from_utf8(std::string_view text)
{
    // Invalid UTF-8 (never from JSON) becomes U+FFFD rather than failing.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // The first call has no buffer and only measures. ICU reports that as an overflow error while
    // still setting the length.
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    // ICU functions return at once when the status passed in is already a failure, so without this
    // reset the second call would write nothing.
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), length, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t unit : units) {
        // Low byte first, whatever the machine's own byte order: U+20AC is stored as AC 20.
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

std::optional<std::string> utf8_from_utf16le(std::string_view bytes)
{
    // A code unit takes two bytes, so an odd count cannot be UTF-16. Checking it here also keeps
    // bytes[i + 1] inside the view.
    if (bytes.size() % 2)
        return std::nullopt;
    std::u16string units;
    // The casts to unsigned char stop sign extension where char is signed: E9 00 must give 00E9,
    // not FFE9.
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    // Unpaired surrogates are refused, not replaced.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, units.data(), static_cast<int32_t>(units.size()), &status);
    // An overflow is the normal result of measuring and must pass; other failures mean bad text.
    // Empty input passes too and comes back as an empty string, not as nothing.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    std::string out(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, &length, units.data(), static_cast<int32_t>(units.size()), &status);
    // The buffer has no room for a terminator, which ICU reports as a warning; U_FAILURE lets
    // warnings through.
    if (U_FAILURE(status))
        return std::nullopt;
    return out;
}

std::optional<std::string> TokenStore::load(std::string_view key) const
{
    if (address_error(key))
        return std::nullopt;
    auto read = m_store->read_secret(token_target(key));
    // Two separate cases end here: the read itself failed, or it worked and there is no such
    // entry. The caller cannot tell them apart.
    if (!read.ok() || !read.value())
        return std::nullopt;
    const auto& secret = *read.value();
    return utf8_from_utf16le(std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()));
}

Status TokenStore::save(std::string_view key, std::string_view value) const
{
    if (auto error = address_error(key))
        return *error;
    platform::Credential credential;
    credential.target = token_target(key);
    credential.user_name = std::string(key);
    std::string blob = utf16le_from_utf8(value);
    credential.secret.assign(blob.begin(), blob.end());
    return m_store->write(credential);
}

void TokenStore::remove(std::string_view key) const
{
    if (address_error(key))
        return;
    (void)m_store->remove(token_target(key));
}

} // namespace vendelo::auth

namespace vendelo::auth {

Status TokenStore::save_tokens(std::string_view access_token, const std::optional<std::string>& refresh_token) const
{
    TRY_STATUS(save("access_token", access_token));
    // Nothing is rolled back: when this second save fails, the new access token is already stored.
    if (refresh_token)
        TRY_STATUS(save("refresh_token", *refresh_token));
    return {};
}

void TokenStore::remove_tokens() const
{
    // Removal reports nothing, so the refresh token is tried even when this one could not be
    // deleted.
    remove("access_token");
    remove("refresh_token");
}

} // namespace vendelo::auth
