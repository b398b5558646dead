// Adding many files to a zip archive at the pace of several cores: a few worker
// threads compress files into memory (zip::EntryCompressor) while the calling
// thread writes the finished entries in the order they were given, so the
// archive holds the same bytes as when every file is streamed in turn. Memory
// stays bounded: at most `window_bytes` of files (and `window_entries`
// entries) are given but not yet written, and a file larger than
// `streamed_above` is streamed on the calling thread once everything before it
// is written, its own compression free to use threads of its own.
//
// Threads: the caller drives one pipeline from one thread; the workers are its
// own and end with it. Errors: the first error in the order given, with the
// texts of streaming the same files (the system's text for a file that cannot
// be opened or read, "Large file option has not been set", the writer's text);
// after an error nothing more is written.
#pragma once

#include "util/result.h"
#include "zip/writer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vendelo::archive {

struct PipelineOptions {
    unsigned threads = 2;
    // Workers more that take only files of at most `small_size` bytes: their
    // compression contexts stay small (Zstandard compresses an entry that fits
    // its staging with its size known), so they add speed at little memory.
    unsigned small_threads = 0;
    std::uint64_t small_size = 128 * 1024;
    zip::EntryOptions file_options;
    std::size_t block_size = 256 * 1024; // the pieces a file is read and compressed in
    std::uint64_t window_bytes = 32ull << 20;
    std::size_t window_entries = 4096;
    std::uint64_t streamed_above = 4ull << 20;
    // Receives each file's size as the open file reports it, on the calling
    // thread, in order, just before its entry is written.
    std::function<void(std::uint64_t)> on_file_size;
};

class EntryPipeline {
public:
    EntryPipeline(zip::Writer& writer, PipelineOptions options);
    // Stops the workers; entries given but not yet written are left out.
    ~EntryPipeline();
    EntryPipeline(const EntryPipeline&) = delete;
    EntryPipeline& operator=(const EntryPipeline&) = delete;

    Status add_directory(std::string name);
    // `listed_size`: the size the folder listing gave, which decides whether
    // the file is streamed; the file's own size is what counts.
    Status add_file(std::string name, std::filesystem::path path, std::uint64_t listed_size);
    // Writes every entry still outstanding.
    Status finish();
    // Whether an error has ended the pipeline.
    bool failed() const;

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

} // namespace vendelo::archive
