/*
 * Loads a library through the dynamic loader and words its failures with the caller's label.
 */
#include "util/shared_library.h"

#include <dlfcn.h>

namespace vendelo {

Result<SharedLibrary> SharedLibrary::open(const char* soname, const char* label)
{
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the symbols from libraries loaded later.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return Error(std::string("cannot load ") + label + ": " + (reason ? reason : soname));
    }
    return SharedLibrary(handle, soname, label);
}

void* SharedLibrary::symbol(const char* name) const { return dlsym(m_handle, name); }

Error SharedLibrary::missing_entry_point() const
{
    return Error(std::string("cannot load ") + m_label + ": " + m_soname + " lacks an entry point");
}

} // namespace vendelo
