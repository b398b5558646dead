// Zip archive reader: the central directory once, then any entry by index.
// Reads stored (0), deflate (8) and Zstandard (93) entries, ZIP64 included.
//
// Concurrency: a Reader is immutable after open. Every const member may be
// called from several threads at once; each extraction takes its own file
// handle from a small pool guarded by a mutex inside the Reader, so threads
// never share a read position. Memory stays bounded by fixed 64 KiB buffers.
#pragma once

#include "util/result.h"
#include "zip/entry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vendelo::zip {

class Source;

// Receives decompressed bytes in order; an error stops the extraction and is
// returned unchanged.
using ChunkSink = std::function<Status(std::span<const std::uint8_t>)>;

class Reader {
public:
    // Opens a file and reads its central directory. Errors: "cannot open <path>"
    // (cause: the system's text) or "invalid zip archive: <what is wrong>", among
    // them "overlapping entries: <name> and <name>" for two entries whose local
    // header, name and data (as the central directory locates them) share bytes.
    static Result<Reader> open_file(const std::filesystem::path& path);
    // Reads an archive held in memory; the bytes must outlive the Reader.
    static Result<Reader> open_memory(std::span<const std::uint8_t> bytes);
    // The same, owning the bytes.
    static Result<Reader> open_memory(std::vector<std::uint8_t> bytes);

    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    ~Reader();

    // Central directory order; all entries, folders included.
    std::size_t entry_count() const { return m_entries.size(); }
    const Entry& entry(std::size_t index) const { return m_entries.at(index); }
    const std::vector<Entry>& entries() const { return m_entries; }
    // First entry whose stored name equals `name` exactly (case-sensitive).
    std::optional<std::size_t> find(std::string_view name) const;

    // Checks that entry `index` can be read: its local header is sound and in
    // bounds, its data ends before the next entry begins ("entry data overlaps
    // the next entry: <name>"), it is not encrypted and its method is supported.
    Status open_entry(std::size_t index) const;

    // Streams the decompressed content to `sink`, then checks size and CRC-32.
    // Entry errors name the entry: "<problem>: <name>", for example
    // "unsupported compression method 14: a.txt", "CRC-32 mismatch: a.txt",
    // "size mismatch: a.txt", "truncated entry data: a.txt".
    Status extract(std::size_t index, const ChunkSink& sink) const;
    // Whole content in memory; refuses before reading when the declared size
    // exceeds `max_size` ("entry too large").
    Result<std::vector<std::uint8_t>> extract_to_memory(std::size_t index,
        std::uint64_t max_size = std::numeric_limits<std::uint64_t>::max()) const;
    // Creates (or truncates) `target` and streams the content into it. The
    // parent folder must exist. Write errors carry the system's text.
    Status extract_to_file(std::size_t index, const std::filesystem::path& target) const;

private:
    static Result<Reader> from_source(std::unique_ptr<Source> source);
    Reader(std::unique_ptr<Source> source, std::vector<Entry> entries, std::uint64_t data_end,
        std::vector<std::uint64_t> limits);

    std::unique_ptr<Source> m_source;
    std::vector<Entry> m_entries;
    std::uint64_t m_data_end = 0;        // start of the central directory: entry data must end before it
    std::vector<std::uint64_t> m_limits; // per entry: where the next entry's local header begins
};

} // namespace vendelo::zip
