// What the token store must do over any credential store; instantiated once with the
// memory store (unit_auth) and once with the Secret Service (unit_auth_keyring).
#pragma once

#include "platform/credential_store.h"

#include <gtest/gtest.h>

#include <memory>

namespace vendelo::auth::testing {

using StoreFactory = std::shared_ptr<platform::CredentialStore> (*)();

class CredentialContract : public ::testing::TestWithParam<StoreFactory> { };

} // namespace vendelo::auth::testing
