#include "net/endpoints.h"

#include "net/secure_origin.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vendelo::net {

namespace {

std::string setting(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    std::string out = value && *value ? value : fallback;
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

// Passwords and tokens go to these origins, and what the bucket answers decides what
// runs, so an override that would carry them in the clear over the network is not taken
// (said once per run).
std::string trusted_setting(const char* variable, const char* fallback, std::once_flag& said)
{
    std::string out = setting(variable, fallback);
    if (is_secure_origin(out))
        return out;
    std::call_once(said, [&] {
        std::fprintf(stderr, "vendelo: %s is neither https nor http to this machine; using %s\n", variable, fallback);
    });
    return fallback;
}

} // namespace

std::string bucket_url()
{
    static std::once_flag said;
    return trusted_setting("VENDELO_BUCKET_URL", "https://cdn.quorvane.com", said);
}
std::string store_api_url()
{
    static std::once_flag said;
    return trusted_setting("VENDELO_STORE_API_URL", "https://store.quorvane.com", said);
}

std::string account_url()
{
    static std::once_flag said;
    return trusted_setting("VENDELO_ACCOUNT_URL", "https://accounts.quorvane.com", said);
}
std::string site_url() { return setting("VENDELO_SITE_URL", "https://quorvane.com"); }

} // namespace vendelo::net
