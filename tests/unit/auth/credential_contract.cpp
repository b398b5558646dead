/*
 * Checks that the token store behaves the same over whichever credential store the test parameter
 * makes. Each test wraps that store in an Entries, which empties the two token entries before and
 * after, and then works through the token store, going to the credential store beneath it where
 * the raw item matters. The token store hides failures to read or delete, while a failed save is
 * reported.
 */
#include "credential_contract.h"

#include "auth/token_store.h"

namespace vendelo::auth::testing {
namespace {

struct Entries {
    // The tokens are built from the credentials member, not from the parameter, which has been
    // moved from by then; this relies on credentials being declared first.
    explicit Entries(std::shared_ptr<platform::CredentialStore> store) : credentials(std::move(store)), tokens(credentials)
    {
        // A store that outlives one test (the keyring) starts every test empty.
        tokens.remove("access_token");
        tokens.remove("refresh_token");
    }
    ~Entries()
    {
        // Clears up also when an assertion ends the test early, so a lasting store keeps nothing
        // of it.
        tokens.remove("access_token");
        tokens.remove("refresh_token");
    }
    std::shared_ptr<platform::CredentialStore> credentials;
    TokenStore tokens;
};

TEST_P(CredentialContract, MissingEntriesReadAsNothingAndDeletingThemIsSilent)
{
    Entries entries(GetParam().make());
    EXPECT_EQ(entries.tokens.load("refresh_token"), std::nullopt);
    entries.tokens.remove("refresh_token");
    entries.tokens.remove("refresh_token");
    // The store beneath does report a missing item as an error; it is the token store that
    // swallows it.
    EXPECT_FALSE(entries.credentials->remove("refresh_token.vendelo").ok());
}

TEST_P(CredentialContract, SavedTokensReadBackAndAreReplacedAndDeleted)
{
    Entries entries(GetParam().make());
    ASSERT_TRUE(entries.tokens.save("access_token", "at-1").ok());
    EXPECT_EQ(entries.tokens.load("access_token"), "at-1");
    EXPECT_EQ(entries.tokens.load("refresh_token"), std::nullopt) << "entries are separate";

    // Characters of two, three and four UTF-8 bytes, plus a space and quotes. The four-byte one
    // needs a surrogate pair in the stored UTF-16, so both conversions are tried.
    const std::string unusual = "t\xC3\xB6k\xE2\x82\xAC\xF0\x9F\x98\x80 \"x\"";
    ASSERT_TRUE(entries.tokens.save("access_token", unusual).ok());
    EXPECT_EQ(entries.tokens.load("access_token"), unusual);

    entries.tokens.remove("access_token");
    EXPECT_EQ(entries.tokens.load("access_token"), std::nullopt);
}

TEST_P(CredentialContract, TokenIsAGenericCredentialWithAUtf16Secret)
{
    Entries entries(GetParam().make());
    ASSERT_TRUE(entries.tokens.save("refresh_token", "rt-\xC3\xA9").ok());
    auto stored = entries.credentials->read_secret("refresh_token.vendelo");
    ASSERT_TRUE(stored.ok()) << stored.error().message();
    ASSERT_TRUE(stored.value());
    // The two UTF-8 bytes C3 A9 are the one character U+00E9, stored low byte first as E9 00; four
    // characters make eight bytes.
    std::vector<std::uint8_t> utf16 { 'r', 0, 't', 0, '-', 0, 0xE9, 0 };
    EXPECT_EQ(*stored.value(), utf16) << "UTF-16LE without a terminator";
    EXPECT_TRUE(GetParam().has_names(*entries.credentials, "refresh_token.vendelo", "refresh_token"));
    EXPECT_FALSE(GetParam().has_names(*entries.credentials, "refresh_token.vendelo", "access_token"));
}

// An empty key cannot name an entry: saving says so, while loading finds nothing and deleting
// stays silent.
TEST_P(CredentialContract, UnaddressableEntry)
{
    Entries entries(GetParam().make());
    auto saved = entries.tokens.save("", "x");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message(), "failed to open keyring entry");
    EXPECT_EQ(entries.tokens.load(""), std::nullopt);
    entries.tokens.remove("");
}

} // namespace
} // namespace vendelo::auth::testing
