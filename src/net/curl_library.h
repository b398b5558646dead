// libcurl, loaded on first use rather than linked: the library and the TLS, SSH, LDAP and
// RTMP libraries it brings cost the window about 20 ms to load and initialise before
// `main` could run. The window loads it on its main thread once it is idle after start-up
// (`load_curl`); any other first caller loads it where it runs.
#pragma once

#include "util/result.h"

#include <curl/curl.h>

namespace vendelo::net {

// The entry points the HTTP client calls, resolved from the loaded library.
struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// Loads and initialises libcurl once per process (thread-safe); later calls return the
// same table, or the same error: "cannot load libcurl: <reason>".
Result<const CurlLibrary*> load_curl();

} // namespace vendelo::net
