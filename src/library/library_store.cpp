#include "library/library_store.h"

#include "core/app.h"
#include "library/library_file.h"
#include "library/library_load.h"

#include <mutex>

namespace vendelo::library {

Result<LibraryData> load(const App& app)
{
    return load_library(app.custom_dir(), app.services().registry.get());
}

Status modify(App& app, const std::function<Status(LibraryData&)>& edit, Notify notify)
{
    {
        std::lock_guard lock(app.library_mutex());
        auto custom_dir = app.custom_dir();
        if (!custom_dir.ok())
            return custom_dir.error();
        // Other processes (vendelo-cli, a second window) edit the same file.
        auto file_lock = TRY(lock_library_file(custom_dir.value()));
        LoadDetails details;
        LibraryData library = TRY(load_library(custom_dir, app.services().registry.get(), &details));
        TRY_STATUS(edit(library));
        TRY_STATUS(save_library(custom_dir, library, &details.catalog, details.damage));
    }
    if (notify == Notify::LibraryChanged)
        app.emit("library-changed", nullptr);
    return {};
}

} // namespace vendelo::library
