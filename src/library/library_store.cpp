#include "library/library_store.h"

#include "core/app.h"
#include "library/library_file.h"
#include "library/library_load.h"

#include <mutex>

namespace vendelo::library {

namespace fs = std::filesystem;

Result<LibraryData> load(const App& app)
{
    return load_library(app.custom_dir(), app.services().registry.get());
}

namespace {

// Load, edit, save under both locks. The edit sees what the load found and may decline
// the save (false).
Status cycle(App& app, const std::function<Result<bool>(LibraryData&, const LoadDetails&)>& edit, fs::path* set_aside_as = nullptr)
{
    std::lock_guard lock(app.library_mutex());
    auto custom_dir = app.custom_dir();
    if (!custom_dir.ok())
        return custom_dir.error();
    // Other processes (vendelo-cli, a second window) edit the same file.
    auto file_lock = TRY(lock_library_file(custom_dir.value()));
    LoadDetails details;
    LibraryData library = TRY(load_library(custom_dir, app.services().registry.get(), &details));
    if (!TRY(edit(library, details)))
        return {};
    return save_library(custom_dir, library, &details.catalog, details.damage, max_library_file_bytes, set_aside_as);
}

} // namespace

Status modify(App& app, const std::function<Status(LibraryData&)>& edit, Notify notify)
{
    TRY_STATUS(cycle(app, [&](LibraryData& library, const LoadDetails&) -> Result<bool> {
        TRY_STATUS(edit(library));
        return true;
    }));
    if (notify == Notify::LibraryChanged)
        app.emit("library-changed", nullptr);
    return {};
}

Result<std::optional<SetAside>> set_aside_unreadable(App& app)
{
    // Every start comes here: a file that reads cleanly (or none) needs no locked load,
    // whose title detection is the slow part. The cycle judges the file again under its lock.
    if (auto custom_dir = app.custom_dir(); custom_dir.ok() && !read_library_file(custom_dir.value() / "data.velk").damage)
        return std::optional<SetAside>();
    std::optional<SetAside> found;
    fs::path copy;
    TRY_STATUS(cycle(
        app,
        [&](LibraryData& library, const LoadDetails& details) -> Result<bool> {
            if (!details.damage)
                return false;
            found = SetAside { {}, details.settings_read };
            if (!details.settings_read)
                library.settings.auto_install_updates = false;
            return true;
        },
        &copy));
    if (found)
        found->copy = std::move(copy);
    return found;
}

} // namespace vendelo::library
