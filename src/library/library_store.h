// The library as the rest of the program uses it, through the App context.
//
// Locking: App::library_mutex() and then the file lock beside data.velk (shared
// with other processes) guard every read-edit-write cycle of data.velk, from
// before the load to after the save; they protect no memory. Plain reads take no
// lock (data.velk is only ever replaced whole by a rename). Neither is
// re-entrant: never call modify() from inside an edit. "library-changed" is
// emitted only after the locks are released. A data.velk that did not read
// cleanly is moved aside before the save replaces it.
#pragma once

#include "library/item.h"
#include "util/result.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace vendelo {
class App;
}

namespace vendelo::library {

// Loads the library (catalog titles on disk merged with data.velk); no lock.
Result<LibraryData> load(const App&);

enum class Notify {
    None,           // the page reloads by itself
    LibraryChanged, // emit "library-changed" (payload null) after a successful save
};

// One read-edit-write cycle under the library lock: load, edit, save. An error
// from the load, the edit or the save is returned and nothing is written (or
// emitted) after it. Safe from any thread that is not holding the lock.
//
//     library::modify(app, [&](library::LibraryData& library) {
//         library::replace_item_by_id(library, item);
//         return Status {};
//     }, library::Notify::LibraryChanged);
Status modify(App&, const std::function<Status(LibraryData&)>& edit, Notify notify = Notify::None);

struct SetAside {
    std::filesystem::path copy; // where data.velk now lies, whole
    bool settings_read = false; // its settings block read cleanly
};
// At the start, before anything reads it: a data.velk that did not read cleanly is moved
// aside and what did read is saved back in one cycle, with automatic installation off
// when the settings did not read (a later start must not take the defaults for the
// user's choice). Nothing is written when it read cleanly or is missing.
Result<std::optional<SetAside>> set_aside_unreadable(App&);

} // namespace vendelo::library
