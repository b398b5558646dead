// Customization packs (.vdkit): the whole custom folder in one zip archive, taken
// to another installation and merged into its library there. A pack holds
// "manifest.json" (pack_manifest.h) and one "custom/..." entry per folder and
// file, except what belongs to one machine: the downloads folder, the icon cache,
// the Store and catalog documents, and Vendelo's own lock, set-aside and
// temporary files. Import leaves out the same.
//
// Packs keep no state. Export and preview lock nothing; an import merges the
// library under the library lock. Any thread, one call at a time per file.
#pragma once

#include "customizations/pack_manifest.h"
#include "util/json.h"
#include "util/result.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vendelo {
class App;
}

namespace vendelo::customizations {

struct ExportOptions {
    std::filesystem::path output_path;
    std::optional<std::string> author;      // kept only when it is not blank
    std::optional<std::string> description; // likewise
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

// Errors: the custom folder's error, the system's text when apps/ or games/
// cannot be listed, "cannot create <output_path>", "failed to read custom
// directory", the system's or the zip writer's text for a file ("Large file
// option has not been set" past 4 GiB). A failed export leaves a partial file.
Status export_pack(const Result<std::filesystem::path>& custom_dir, const ExportOptions& options);

// Errors: "cannot open <path>", the zip reader's text, then read_pack_manifest's.
Result<ExportManifest> preview_pack(const std::filesystem::path& pack);

// Assets and sounds count as a pack's manifest does: files written directly into
// apps/ or games/, so a preview and its import agree.
struct ImportCounts {
    std::uint64_t items = 0;
    std::uint64_t assets = 0;
    std::uint64_t sounds = 0;
    // Machine-local entries, and those below a link that does not lead to a folder of the user's.
    std::uint64_t skipped = 0;
};

// Writes the pack's "custom/" files into the custom folder (never outside it:
// hostile names are skipped; with `overwrite` false nothing there is replaced; a
// link there stays, written through only to a folder of the user's: zip::LinkRule),
// then merges the pack's data.velk into the library under the library lock.
// Errors: "cannot open <path>", the zip reader's text, the custom folder's,
// the file system's; "invalid UTF-8 in custom/data.velk" (the library is not
// touched then); the library's load or save error. Files written before a
// failure stay.
Result<ImportCounts> import_pack(App& app, const std::filesystem::path& pack, bool overwrite);

// {"success":true,"itemsImported":..,"assetsImported":..,"soundsImported":..}, with
// "skipped":.. after them when entries were skipped.
Json serialize_import_result(const ImportCounts&);

} // namespace vendelo::customizations
