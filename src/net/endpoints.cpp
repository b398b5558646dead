#include "net/endpoints.h"

#include <cstdlib>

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

} // namespace

std::string bucket_url() { return setting("VENDELO_BUCKET_URL", "https://cdn.quorvane.com"); }
std::string store_api_url() { return setting("VENDELO_STORE_API_URL", "https://store.quorvane.com"); }
std::string account_url() { return setting("VENDELO_ACCOUNT_URL", "https://accounts.quorvane.com"); }
std::string site_url() { return setting("VENDELO_SITE_URL", "https://quorvane.com"); }

} // namespace vendelo::net
