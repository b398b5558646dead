// Generic credentials (a target name, a user name and a secret blob), kept by the
// desktop's credential store. On Linux that is the Secret Service through libsecret;
// there is no plaintext fallback: without a Secret Service, reads find nothing and
// writes fail with the store's own text. The memory store is for tests only.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo::platform {

struct Credential {
    std::string target;    // what the credential is found by ("access_token.vendelo")
    std::string user_name; // shown beside it ("access_token")
    std::vector<std::uint8_t> secret;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The secret of the credential with that target, nothing when there is none, or the store's error.
    virtual Result<std::optional<std::vector<std::uint8_t>>> read_secret(std::string_view target) = 0;
    // Creates the credential or replaces the one with the same target and user name; the
    // store's own error text.
    virtual Status write(const Credential& credential) = 0;
    // Removes it; a missing one is an error too ("no such credential").
    virtual Status remove(std::string_view target) = 0;
};

// The Secret Service's default collection, items of the schema "com.quorvane.vendelo.Credential"
// with the attributes service (`service`), target and username; labelled with the target.
// Calls are serialised.
std::shared_ptr<CredentialStore> secret_service_credential_store(std::string service);

// Credentials in memory. `fail_with` makes every later call fail with that text, as a
// store without a running service would (reads then find nothing).
class MemoryCredentialStore final : public CredentialStore {
public:
    Result<std::optional<std::vector<std::uint8_t>>> read_secret(std::string_view target) override;
    Status write(const Credential& credential) override;
    Status remove(std::string_view target) override;

    // The whole credential as written, for tests that look at its names.
    std::optional<Credential> item(std::string_view target);

    void fail_with(std::optional<std::string> text);
    // Only writes fail (a store that refuses the item).
    void fail_writes_with(std::optional<std::string> text);

private:
    std::mutex m_mutex;
    std::map<std::string, Credential, std::less<>> m_items;
    std::optional<std::string> m_failure;
    std::optional<std::string> m_write_failure;
};

} // namespace vendelo::platform
