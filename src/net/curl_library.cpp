/*
 * Opens libcurl at run time and fills a table of its functions, through which callers then reach
 * it. load_curl hands open_curl to load_once, and open_curl works in a fixed order: open the
 * library, resolve the names, initialise.
 */
#include "net/curl_library.h"

#include "util/shared_library.h"

#include <string>

namespace vendelo::net {

namespace {

// The library's stable ABI name, as its development link points to it.
constexpr const char* curl_soname = "libcurl.so.4";

Result<const CurlLibrary*> open_curl()
{
    // Static, so the returned pointer stays valid after this function ends.
    static CurlLibrary library;
    // Handles and the TLS library's state live until the process ends.
    auto handle = TRY(SharedLibrary::open(curl_soname, "libcurl"));
    decltype(&::curl_global_init) global_init = nullptr;
    // The chain stops at the first name not found, and the half-filled table is then not returned.
    bool resolved = handle.resolve("curl_global_init", global_init) && handle.resolve("curl_easy_init", library.easy_init)
        && handle.resolve("curl_easy_setopt", library.easy_setopt) && handle.resolve("curl_easy_perform", library.easy_perform)
        && handle.resolve("curl_easy_getinfo", library.easy_getinfo) && handle.resolve("curl_easy_cleanup", library.easy_cleanup)
        && handle.resolve("curl_easy_reset", library.easy_reset)
        && handle.resolve("curl_easy_strerror", library.easy_strerror)
        && handle.resolve("curl_slist_append", library.slist_append)
        && handle.resolve("curl_slist_free_all", library.slist_free_all);
    if (!resolved)
        return handle.missing_entry_point();
    // Runs after the names are resolved because the failure text needs easy_strerror.
    CURLcode code = global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
        return Error(std::string("cannot load libcurl: initialisation failed (") + library.easy_strerror(code) + ")");
    return &library;
}

} // namespace

Result<const CurlLibrary*> load_curl() { return load_once<CurlLibrary, open_curl>(); }

} // namespace vendelo::net
