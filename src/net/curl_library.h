// libcurl, loaded by the first request rather than linked: the library and the TLS, SSH,
// LDAP and RTMP libraries it brings cost the window 20 to 50 ms of its start, before `main`
// or on the main thread. The first request loads and initialises it on the thread that
// sends it; the window's requests run in the request helper's children, so it loads there.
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
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// Loads and initialises libcurl once per process (thread-safe); later calls return the
// same table, or the same error: "cannot load libcurl: <reason>".
Result<const CurlLibrary*> load_curl();

} // namespace vendelo::net
