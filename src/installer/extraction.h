// Writing a package's "files/" tree below a folder: the entry naming rules, one entry,
// and the parallel extraction with its throttled "extracting" events.
//
// Threads: extract_all blocks its caller and starts up to 8 threads of its own, each
// with its own reader of the package, all joined before it returns. Errors are the
// system's or the zip reader's text, unchanged.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "util/result.h"
#include "zip/reader.h"

namespace vendelo::installer {

// "\" read as "/".
std::string slashes(std::string_view text);

// The name below "files/" ("\" read as "/"), or none for an entry outside the tree.
std::optional<std::string> package_relative_name(const std::string& stored);

// Where a package entry is written, relative to the install folder (lexically
// normalised), or none when it is skipped.
std::optional<std::filesystem::path> entry_target(const std::string& relative);

// What the package writes below the install folder: each entry's normalised relative
// name ("/" separators, a folder with a trailing "/"), sorted, each once.
std::vector<std::string> package_entry_names(const zip::Reader& reader);

// min(P, max(total, 1), 8), P = hardware threads or 4 when unknown.
unsigned extraction_worker_count(std::optional<unsigned> hardware_threads, uint64_t total);

// Skipped (none), or written with the entry's relative name ("/" separators, a folder
// keeping its trailing "/").
Result<std::optional<std::string>> extract_zip_entry(const zip::Reader& reader, size_t index,
    const std::filesystem::path& install_folder);

struct Extraction {
    App& app;
    std::string id; // named in the events
    std::filesystem::path package;
    std::filesystem::path folder;                                 // where the entries go
    uint64_t total = 0;                                           // every entry of the zip
    std::function<std::chrono::steady_clock::time_point()> clock; // none: the steady clock
    std::optional<unsigned> hardware_threads;                     // none: ask the system
    // Called by the worker that finished an entry, with the count finished so far.
    std::function<void(uint64_t done)> after_entry;
};

// Every entry, by min(P, total, 8) workers; the first failure stops the others at their
// next turn and is the answer ("extraction failed" when it left no text). A worker that
// throws is rethrown here, after every worker has ended.
Status extract_all(const Extraction&);

} // namespace vendelo::installer
