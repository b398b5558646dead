// Zip archive writer with fixed metadata: every entry is dated 1980-01-01
// 00:00:00, files carry mode 0100644 and folders 040755, no comment.
// Entry sizes stay 32-bit (no large-file option): an entry whose data passes
// 4,294,967,295 bytes fails with "Large file option has not been set". More
// than 65,535 entries or offsets past 4 GiB get ZIP64 end records and a ZIP64
// offset field, so such archives stay correct.
//
// Not thread-safe: one thread drives one Writer.
#pragma once

#include "util/result.h"
#include "zip/entry.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo::zip {

struct EntryOptions {
    Method method = Method::Deflate;
    int level = 6; // deflate 0-9, Zstandard 1-22; ignored for Stored
    // Zstandard only: threads that compress 4 MiB parts of an entry at once (0:
    // the calling thread alone). The data written is the same for any count above 0.
    int workers = 0;
};

struct WriterOptions {
    // Writes every entry and the end of the archive in ZIP64 form, whatever the
    // sizes; for interoperability tests of ZIP64 without gigabytes of data.
    bool force_zip64 = false;
};

class Encoder;

// One file entry compressed apart from any archive (on any thread), to be added
// whole with Writer::add_compressed.
struct CompressedEntry {
    std::string name;
    Method method = Method::Stored;
    std::uint32_t crc = 0;
    std::uint64_t size = 0; // uncompressed
    std::vector<std::uint8_t> data;
};

class Writer {
public:
    // Creates or truncates `path`. Error: "cannot create <path>" (cause: the
    // system's text).
    static Result<Writer> create_file(const std::filesystem::path& path, WriterOptions options = {});
    // Builds the archive in memory; take it with take_bytes() after finish().
    static Writer in_memory(WriterOptions options = {});

    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;
    // A file archive left unfinished is finished here as far as it got: the
    // entries completed so far get their central directory. Errors are ignored.
    ~Writer();

    // A stored folder entry; a final "/" is appended when missing.
    Status add_directory(std::string_view name);
    // A file entry from bytes in memory.
    Status add_bytes(std::string_view name, std::span<const std::uint8_t> data, EntryOptions options);
    Status add_bytes(std::string_view name, std::string_view data, EntryOptions options);
    // A file entry streamed from a file on disk in 8 KiB blocks. Open or read
    // failures carry the system's text only (no path).
    Status add_file(std::string_view name, const std::filesystem::path& source, EntryOptions options);

    // Streaming form: begin_entry, any number of write calls, end_entry.
    Status begin_entry(std::string_view name, EntryOptions options);
    Status write(std::span<const std::uint8_t> data);
    Status end_entry();

    // An entry compressed by an EntryCompressor with the same WriterOptions; the
    // archive holds the very bytes the streaming form would have written.
    Status add_compressed(CompressedEntry entry);

    // Frees the Zstandard context kept across entries (a few hundred MiB after
    // an entry with workers); the next such entry makes a new one.
    void release_compressor();

    // Ends an open entry, writes the central directory and the end records,
    // then flushes.
    Status finish();
    const WriterOptions& options() const;

    // The archive bytes of an in-memory writer after finish().
    std::vector<std::uint8_t> take_bytes();

    // Errors: "duplicate entry name: <name>", "Large file option has not been
    // set", "entry name too long", "an entry is already open", "no entry is
    // open", "archive already finished", or the system's write error text.
    // A failed write drops the open entry: it is not listed in the archive.

private:
    struct State;
    explicit Writer(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

// Compresses entries into memory exactly as a Writer with the same options
// streams them: the same write calls give the same bytes. One thread drives one
// compressor; its context is kept across entries. A Zstandard entry's `workers`
// may differ from the streamed one's as long as both are above 0, or both 0.
// Errors: the Writer's texts for the same data ("Large file option has not been
// set", "cannot start ... compression", ...).
class EntryCompressor {
public:
    explicit EntryCompressor(WriterOptions options = {});
    EntryCompressor(EntryCompressor&&) noexcept;
    EntryCompressor& operator=(EntryCompressor&&) noexcept;
    ~EntryCompressor();

    Status begin(std::string_view name, EntryOptions options);
    // A failed write drops the entry.
    Status write(std::span<const std::uint8_t> data);
    Result<CompressedEntry> end();
    // Frees the kept context (memory back while idle).
    void release();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vendelo::zip
