/*
 * Maps each store operation to one blocking libsecret call under a mutex, with the same schema
 * throughout. An item is written with service, target and username, but looked up and cleared by
 * service and target only, so callers need not know the user name. Failures arrive as a GError,
 * which take_error turns into the returned error and frees.
 */
#include "platform/credential_store.h"

#include <libsecret/secret.h>

namespace vendelo::platform {

namespace {

const SecretSchema* credential_schema()
{
    // Static because libsecret is handed a pointer to it; it is built once, on the first call. The
    // zeroed attributes after the third end the list.
    static const SecretSchema schema = [] {
        SecretSchema s {};
        s.name = "com.quorvane.vendelo.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[1] = { "target", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[2] = { "username", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return s;
    }();
    return &schema;
}

// The store's own text: the GError's message.
Error take_error(GError* error, const char* fallback)
{
    // Takes over the GError, so the caller must not use it afterwards. The fallback covers a call
    // that failed without setting one.
    Error out(error && error->message ? error->message : fallback);
    if (error)
        g_error_free(error);
    return out;
}

class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(std::string service) : m_service(std::move(service)) {}

    Result<std::optional<std::vector<std::uint8_t>>> read_secret(std::string_view target_view) override
    {
        // libsecret needs a terminated string, which a string_view does not promise.
        std::string target(target_view);
        std::lock_guard lock(m_mutex);
        // A lookup rather than a search: libsecret's search leaks the items it builds.
        GError* error = nullptr;
        SecretValue* value = secret_password_lookup_binary_sync(credential_schema(), nullptr, &error, "service",
            m_service.c_str(), "target", target.c_str(), nullptr);
        if (error)
            return take_error(error, "secret service lookup failed");
        // No value and no error means that no item matched, which is an answer and not a failure.
        if (!value)
            return std::optional<std::vector<std::uint8_t>>();
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        // The bytes belong to the value, so they are copied before it is released. The length is
        // used because a secret may contain zero bytes.
        std::vector<std::uint8_t> secret(reinterpret_cast<const std::uint8_t*>(bytes), reinterpret_cast<const std::uint8_t*>(bytes) + length);
        secret_value_unref(value);
        return std::optional(std::move(secret));
    }

    Status write(const Credential& credential) override
    {
        std::lock_guard lock(m_mutex);
        SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(credential.secret.data()),
            static_cast<gssize>(credential.secret.size()), "application/octet-stream");
        GError* error = nullptr;
        // The default collection persists across sessions, as the credentials must.
        gboolean stored = secret_password_store_binary_sync(credential_schema(), SECRET_COLLECTION_DEFAULT,
            credential.target.c_str(), value, nullptr, &error, "service", m_service.c_str(), "target",
            credential.target.c_str(), "username", credential.user_name.c_str(), nullptr);
        // Released before the result is looked at, so success and failure both free it.
        secret_value_unref(value);
        if (!stored || error)
            return take_error(error, "secret service refused the item");
        return {};
    }

    Status remove(std::string_view target_view) override
    {
        std::string target(target_view);
        std::lock_guard lock(m_mutex);
        GError* error = nullptr;
        gboolean removed = secret_password_clear_sync(credential_schema(), nullptr, &error, "service",
            m_service.c_str(), "target", target.c_str(), nullptr);
        if (error)
            return take_error(error, "secret service clear failed");
        // Without an error, false means that nothing matched.
        if (!removed)
            return Error("no such credential");
        return {};
    }

private:
    std::string m_service;
    // libsecret's own thread behaviour is not relied upon; calls are rare.
    std::mutex m_mutex;
};

} // namespace

std::shared_ptr<CredentialStore> secret_service_credential_store(std::string service)
{
    return std::make_shared<SecretServiceStore>(std::move(service));
}

} // namespace vendelo::platform
