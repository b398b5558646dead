// The token store over the memory credential store, and over a store that fails as
// one without a running Secret Service does.
#include "credential_contract.h"

#include "auth/token_store.h"

namespace vendelo::auth::testing {
namespace {

// Runs the shared credential contract over the in-memory store and adds cases that need that
// store's own abilities: failing on demand, taking raw bytes and showing its items. Most cases go
// through TokenStore and then look at the result, the error text or the item underneath. Each test
// makes its own store, so no token passes from one to another.
std::shared_ptr<platform::CredentialStore> memory_store() { return std::make_shared<platform::MemoryCredentialStore>(); }

// Looks below the CredentialStore interface, which is why the cast is needed; a store of another
// type makes it throw std::bad_cast. A missing item gives false.
bool memory_names(platform::CredentialStore& store, const std::string& target, const std::string& user_name)
{
    auto item = dynamic_cast<platform::MemoryCredentialStore&>(store).item(target);
    return item && item->target == target && item->user_name == user_name;
}

// Backend pairs the factory with the matching check, since memory_names works on stores of that
// concrete type alone.
INSTANTIATE_TEST_SUITE_P(Memory, CredentialContract, ::testing::Values(Backend { &memory_store, &memory_names }));

TEST(TokenStore, WithoutAServiceReadsFindNothingAndWritesFailWithTheStoresText)
{
    auto store = std::make_shared<platform::MemoryCredentialStore>();
    TokenStore tokens(store);
    // Saved before the store starts to fail, so the empty load below is due to the failure and not
    // to a missing entry.
    ASSERT_TRUE(tokens.save("access_token", "at-1").ok());
    store->fail_with("Cannot autolaunch D-Bus without X11 $DISPLAY");
    EXPECT_EQ(tokens.load("access_token"), std::nullopt);
    auto saved = tokens.save("access_token", "at-2");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message(), "Cannot autolaunch D-Bus without X11 $DISPLAY");
    // There is no result to compare; the test would fail if removing from a failing store threw.
    tokens.remove("access_token");
}

TEST(TokenStore, SecretThatIsNotUtf16ReadsAsNothing)
{
    auto store = std::make_shared<platform::MemoryCredentialStore>();
    TokenStore tokens(store);
    // Three bytes cannot be split into 16-bit units. The second secret has an even length, but
    // read low byte first it is 0xDC00, a low surrogate without its partner.
    for (std::vector<std::uint8_t> secret : { std::vector<std::uint8_t> { 'a', 0, 'b' }, std::vector<std::uint8_t> { 0x00, 0xDC } }) {
        // Written straight to the store, because save takes text and could not produce these
        // bytes. The target must be the one load looks up, or the result would be empty whatever
        // the secret held.
        ASSERT_TRUE(store->write(platform::Credential { "access_token.vendelo", "access_token", secret }).ok());
        EXPECT_EQ(tokens.load("access_token"), std::nullopt);
    }
}

// An entry's name is its credential's user name, at most 513 UTF-16 units: counted as
// such, not as bytes or characters.
TEST(TokenStore, EntryNamesUpTo513Utf16UnitsAreStored)
{
    auto repeat = [](std::string_view piece, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    const std::string e_acute = "\xc3\xa9";      // 2 bytes, 1 unit
    const std::string face = "\xf0\x9f\x98\x80"; // 4 bytes, 2 units
    const struct {
        std::string key;
        bool stored;
    } cases[] = {
        { repeat("a", 513), true },
        { repeat("a", 514), false },
        { repeat(e_acute, 513), true },
        { repeat(e_acute, 514), false },
        { repeat(face, 256) + "a", true },
        { repeat(face, 257), false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key.size()) + " bytes");
        auto store = std::make_shared<platform::MemoryCredentialStore>();
        TokenStore tokens(store);
        auto saved = tokens.save(c.key, "token");
        EXPECT_EQ(saved.ok(), c.stored);
        if (c.stored) {
            EXPECT_EQ(tokens.load(c.key), "token");
            tokens.remove(c.key);
            EXPECT_EQ(tokens.load(c.key), std::nullopt);
            continue;
        }
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().message(), "failed to open keyring entry");
        // A refused name must fail before anything is written under its target.
        EXPECT_FALSE(store->item(token_target(c.key)).has_value());
    }
}

} // namespace
} // namespace vendelo::auth::testing
