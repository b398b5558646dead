// Service endpoints: compiled-in defaults, each overridable by its environment
// variable (tests point them at 127.0.0.1). Read on every call; no trailing "/".
#pragma once

#include <string>

namespace vendelo::net {

// The public bucket's origin (catalog.velk, store.velk, latest.json, art): VENDELO_BUCKET_URL.
// This one and the next two take an override only when it is https or loopback http;
// otherwise one line is logged and the built-in origin is used.
std::string bucket_url();
// The store API's origin (presigned package addresses): VENDELO_STORE_API_URL.
std::string store_api_url();
// The account service's origin (sign-in, profile, tokens): VENDELO_ACCOUNT_URL.
std::string account_url();
// The web site's origin (the EULA, profile pages): VENDELO_SITE_URL.
std::string site_url();

} // namespace vendelo::net
