// What the token store must do over any credential store; instantiated once with the
// memory store (unit_auth) and once with the Secret Service (unit_auth_keyring).
#pragma once

#include "platform/credential_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vendelo::auth::testing {

struct Backend {
    std::shared_ptr<platform::CredentialStore> (*make)();
    // Whether the stored credential carries these names, as the backend keeps them.
    bool (*has_names)(platform::CredentialStore& store, const std::string& target, const std::string& user_name);
};

class CredentialContract : public ::testing::TestWithParam<Backend> {};

} // namespace vendelo::auth::testing
