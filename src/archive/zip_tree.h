// Adding a folder's whole tree to a zip archive, for every archive the program
// writes (.vdbox archives, packages, customization packs): a folder's entry
// comes before its contents, children in the order the file system lists
// them, names as UTF-8 with "/" separators (U+FFFD for what does not convert),
// file contents streamed through one buffer. A link is packed as the file or
// folder it names only when that lies inside the folder and is not a folder
// that holds the link; any other link (outside, dangling, a loop) is left out
// with one line on stderr ("packing: skipped link <path>: <why>"), as are
// FIFOs, sockets and devices.
#pragma once

#include "platform/exclusive_file.h"
#include "util/result.h"
#include "zip/writer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vendelo::archive {

struct TreeOptions {
    zip::EntryOptions file_options;
    std::size_t block_size = 256 * 1024;
    // The error when a folder cannot be listed; the system's reason is its cause.
    std::string listing_error = "failed to read directory";
    // A file never packed: the archive being written, when it lies in the tree.
    std::filesystem::path excluded;
    // Whether to leave out an entry, given its path below the folder ("/"
    // separators); a folder left out is not walked.
    std::function<bool(std::string_view relative, bool is_folder)> leave_out;
    // Receives each file's size as the open file reports it, before its data.
    std::function<void(std::uint64_t)> on_file_size;
    // Threads compressing files at once (entry_pipeline.h); 0: each file in
    // turn on the calling thread. The archive's bytes are the same either way.
    unsigned threads = 0;
    // Threads more, for files of at most 128 KiB only (little memory each).
    unsigned small_file_threads = 0;
};

// Entries are named `prefix` + "/" + the path below `folder`. A file of more
// than 4,294,967,295 bytes fails with "Large file option has not been set"
// before any of it is read; a name holding "\" fails with "cannot pack a
// name holding \: <path>" (check_packable_name). Other errors: `listing_error`,
// the system's text for a file that cannot be opened or read, the writer's text.
Status add_tree_to_zip(zip::Writer& writer, const std::filesystem::path& folder, std::string_view prefix,
    const TreeOptions& options);

// Whether the link at `link` names something inside `root` (a canonical path), the first
// rule the walk holds a link to before it packs what the link names.
bool link_leads_inside(const std::filesystem::path& link, const std::filesystem::path& root);

// Streams the file at `path` into an entry of its own, as the walk adds a file
// (its size to `on_file_size` before its data); errors as above.
Status stream_file_entry(zip::Writer& writer, std::string_view name, const std::filesystem::path& path,
    const zip::EntryOptions& options, std::span<std::uint8_t> buffer,
    const std::function<void(std::uint64_t)>& on_file_size);

// The size of a file about to be packed, as the open file reports it; past
// 4,294,967,295 bytes "Large file option has not been set", before any of it is read.
Result<std::uint64_t> packable_size(const platform::File& file);

// Streams `file` into the writer's open entry through `buffer`.
Status copy_into_entry(zip::Writer& writer, const platform::File& file, std::span<std::uint8_t> buffer);

} // namespace vendelo::archive
