#include "net/curl_library.h"

#include <dlfcn.h>

#include <string>

namespace vendelo::net {

namespace {

// The library's stable ABI name, as its development link points to it.
constexpr const char* curl_soname = "libcurl.so.4";

template<typename Function>
bool resolve(void* handle, const char* name, Function& into)
{
    into = reinterpret_cast<Function>(dlsym(handle, name));
    return into != nullptr;
}

Result<const CurlLibrary*> open_curl()
{
    static CurlLibrary library;
    // Never closed: handles and the TLS library's state live until the process ends.
    void* handle = dlopen(curl_soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return Error(std::string("cannot load libcurl: ") + (reason ? reason : curl_soname));
    }
    decltype(&::curl_global_init) global_init = nullptr;
    bool resolved = resolve(handle, "curl_global_init", global_init) && resolve(handle, "curl_easy_init", library.easy_init)
        && resolve(handle, "curl_easy_setopt", library.easy_setopt) && resolve(handle, "curl_easy_perform", library.easy_perform)
        && resolve(handle, "curl_easy_getinfo", library.easy_getinfo) && resolve(handle, "curl_easy_cleanup", library.easy_cleanup)
        && resolve(handle, "curl_easy_strerror", library.easy_strerror)
        && resolve(handle, "curl_slist_append", library.slist_append)
        && resolve(handle, "curl_slist_free_all", library.slist_free_all);
    if (!resolved)
        return Error(std::string("cannot load libcurl: ") + curl_soname + " lacks an entry point");
    CURLcode code = global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
        return Error(std::string("cannot load libcurl: initialisation failed (") + library.easy_strerror(code) + ")");
    return &library;
}

} // namespace

Result<const CurlLibrary*> load_curl()
{
    // A function-local static is initialised once, by the first caller, while later ones wait.
    static const Result<const CurlLibrary*> loaded = open_curl();
    return loaded;
}

} // namespace vendelo::net
