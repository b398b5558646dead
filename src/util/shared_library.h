// A system library opened by its ABI name when first needed instead of linked, and its
// entry points resolved by name. Never closed: what it set up lives until the process ends.
#pragma once

#include "util/result.h"

#include <string>

namespace vendelo {

class SharedLibrary {
public:
    // "cannot load <label>: <the loader's reason>".
    static Result<SharedLibrary> open(const char* soname, const char* label);

    // Whether `name` was found; `into` is set to it (or to null).
    template<typename Function>
    bool resolve(const char* name, Function& into) const
    {
        into = reinterpret_cast<Function>(symbol(name));
        return into != nullptr;
    }

    // "cannot load <label>: <soname> lacks an entry point".
    Error missing_entry_point() const;

private:
    SharedLibrary(void* handle, const char* soname, const char* label) : m_handle(handle), m_soname(soname), m_label(label) {}
    void* symbol(const char* name) const;

    void* m_handle;
    const char* m_soname;
    const char* m_label;
};

// The table `open` fills, built by the first caller once per process (a function-local
// static: later callers wait for it); every call returns the same table or the same error.
template<typename Table, Result<const Table*> (*open)()>
Result<const Table*> load_once()
{
    static const Result<const Table*> loaded = open();
    return loaded;
}

} // namespace vendelo
