// The token store over the real Secret Service (gnome-keyring in a private D-Bus
// session, see with_keyring.sh), and over none at all.
#include "credential_contract.h"

#include "auth/token_store.h"

#include <cstdlib>
#include <libsecret/secret.h>

namespace vendelo::auth::testing {
namespace {

std::shared_ptr<platform::CredentialStore> secret_service() { return platform::secret_service_credential_store("vendelo"); }

// Looked up through libsecret itself, by the item's schema and all three of its attributes.
bool secret_service_names(platform::CredentialStore&, const std::string& target, const std::string& user_name)
{
    SecretSchema schema {};
    schema.name = "com.quorvane.vendelo.Credential";
    schema.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
    schema.attributes[1] = { "target", SECRET_SCHEMA_ATTRIBUTE_STRING };
    schema.attributes[2] = { "username", SECRET_SCHEMA_ATTRIBUTE_STRING };
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(&schema, nullptr, &error, "service", "vendelo", "target",
        target.c_str(), "username", user_name.c_str(), nullptr);
    if (error)
        g_error_free(error);
    if (value)
        secret_value_unref(value);
    return value != nullptr;
}

INSTANTIATE_TEST_SUITE_P(SecretService, CredentialContract, ::testing::Values(Backend { &secret_service, &secret_service_names }));

TEST(SecretServiceStore, ServicesKeepTheirOwnItems)
{
    auto vendelo = platform::secret_service_credential_store("vendelo");
    auto other = platform::secret_service_credential_store("vendelo-other");
    platform::Credential credential { "shared.target", "user", { 1, 2, 3 } };
    ASSERT_TRUE(other->write(credential).ok());
    auto seen = vendelo->read_secret("shared.target");
    ASSERT_TRUE(seen.ok());
    EXPECT_FALSE(seen.value());
    EXPECT_TRUE(other->remove("shared.target").ok());
}

// Run without a session bus, and on a bus that cannot start the service; the
// environment names a part of the text the store gives for that case.
TEST(NoSecretService, ReadsFindNothingWritesFailWithTheStoresTextDeletesAreSilent)
{
    const char* expected = std::getenv("VENDELO_EXPECT_STORE_TEXT");
    ASSERT_TRUE(expected) << "set by the test registration";
    TokenStore tokens(platform::secret_service_credential_store("vendelo"));
    EXPECT_EQ(tokens.load("access_token"), std::nullopt);
    auto saved = tokens.save("access_token", "at-1");
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().message().find(expected), std::string::npos) << saved.error().message();
    tokens.remove("access_token");
}

} // namespace
} // namespace vendelo::auth::testing
