// An account against the local test cloud, with its tokens in memory.
#pragma once

#include "auth/account.h"
#include "platform/credential_store.h"
#include "support/fake_cloud/fake_cloud.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace vendelo::auth::testing {

// Member order matters: the constructor passes cloud.url() and store to the account, so both are
// declared before it. Destruction runs the other way, so the account is gone before its cloud is.
struct CloudAccount {
    explicit CloudAccount(long request_limit_ms = 15000, BrowserOpener opener = {},
        std::chrono::milliseconds callback_limit = std::chrono::seconds(30))
        : account(AccountSettings { cloud.url(), request_limit_ms, callback_limit }, store, std::move(opener))
    {
    }

    // Reads through the account's own token store, the same path the sign-in code writes by; a key
    // with no entry gives nullopt.
    std::optional<std::string> stored(const std::string& key) const { return account.tokens().load(key); }
    void store_tokens(const std::string& access, const std::string& refresh)
    {
        (void)account.tokens().save("access_token", access);
        (void)account.tokens().save("refresh_token", refresh);
    }

    test::FakeCloud cloud;
    std::shared_ptr<platform::MemoryCredentialStore> store = std::make_shared<platform::MemoryCredentialStore>();
    Account account;
};

// A port nothing listens on.
inline std::string closed_origin() { return "http://127.0.0.1:9"; }

} // namespace vendelo::auth::testing
