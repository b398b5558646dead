// What a finished installation records: the library item, the uninstall entry with what
// the install did to its folder (uninstall/install_record.h), and the uninstall shortcut.
// Shared by the pipeline and by the start-up step that finishes an interrupted install.
//
// Threads: any; the library edit holds App::library_mutex (inside library::modify).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "installer/manifest.h"
#include "library/item.h"
#include "util/result.h"

namespace vendelo::installer {

// The install folder joined with the executable ("\" read as "/"), or the folder itself.
std::filesystem::path executable_path(const std::string& folder, const std::string& executable);

library::Item installed_item(const Manifest& manifest, const std::string& folder, bool auto_update);

// The library writer decides what data.velk can hold; asking it about this one item
// before anything is written means its refusal never leaves files behind.
Status check_item_storable(const library::Item& item);

struct InstalledPackage {
    Manifest manifest;
    std::string folder; // as the caller gave it
    bool auto_update = false;
    bool created_folder = false;
    std::vector<std::string> entries; // package_entry_names
};

struct RecordsOutcome {
    Status status;
    bool new_item = false; // the library held no item of this id before
};

// The library record ("library-changed" after the lock is released), then the uninstall
// entry and the install record. An earlier record of the same folder carries over: a
// folder an earlier install created stays the install's, and the entries it wrote stay
// listed. Without the entry a later uninstall could not find the folder, so a failed
// write takes the library record back (and puts an earlier entry's values back, or
// removes a new entry) and answers "failed to write the uninstall entry: <reason>".
RecordsOutcome write_install_records(App&, const InstalledPackage&);

} // namespace vendelo::installer
