// The account's two stored tokens, "access_token" and "refresh_token", kept in the
// credential store as generic credentials of the service "vendelo": target
// "<key>.vendelo", user name the key, secret the token as UTF-16LE without a
// terminator. Tokens are opaque text: stored, sent and deleted, never looked into.
#pragma once

#include "platform/credential_store.h"
#include "util/result.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vendelo::auth {

class TokenStore {
public:
    explicit TokenStore(std::shared_ptr<platform::CredentialStore> store) : m_store(std::move(store)) {}

    // The entry's text; nothing when it cannot be addressed, does not exist or cannot be read.
    std::optional<std::string> load(std::string_view key) const;
    // "failed to open keyring entry" when the entry cannot be addressed, otherwise the
    // store's own text when the write fails.
    Status save(std::string_view key, std::string_view value) const;
    // Every failure, a missing entry included, is ignored.
    void remove(std::string_view key) const;

    // The access token, then the refresh token when there is one (a stored one stays
    // otherwise); the first failed save ends it.
    Status save_tokens(std::string_view access_token, const std::optional<std::string>& refresh_token) const;
    // Both entries.
    void remove_tokens() const;

    platform::CredentialStore& credentials() const { return *m_store; }

private:
    std::shared_ptr<platform::CredentialStore> m_store;
};

// The credential's target for a key ("access_token.vendelo").
std::string token_target(std::string_view key);
// UTF-16LE of UTF-8 text, and back (nothing for bytes that are not UTF-16LE).
std::string utf16le_from_utf8(std::string_view text);
std::optional<std::string> utf8_from_utf16le(std::string_view bytes);

} // namespace vendelo::auth
