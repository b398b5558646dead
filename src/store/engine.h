// The resumable download of one file into a partial file. A server that answers
// ranges is read in 8 MiB chunks by up to six workers at once, each over a connection
// it keeps for all its chunks, each finished chunk recorded in the resume state, so a
// later call fetches only what is missing; one that ignores ranges is read as a single
// stream. Before anything is fetched the
// partial file gets its full length and its blocks, once the free space has been found
// to hold what it still lacks ("not enough disk space: ..."). The engine neither names,
// checks, renames nor deletes files: its caller does. Its digest is prefix_digest.h's.
#pragma once

#include "core/app.h"
#include "store/client.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vendelo::store {

// Bytes free for new files where a path lies.
using FreeSpace = std::function<Result<std::uint64_t>(const std::filesystem::path&)>;

// With these the engine asks for a new address when the old one answers 403.
struct PresignContext {
    std::string key;
    std::string access_token;
};

struct DownloadJob {
    const App* app = nullptr; // "download-progress" events only with an App
    std::string id;
    std::string url;
    std::optional<PresignContext> presign;
    std::filesystem::path part_path;
    std::filesystem::path state_path;
    std::uint64_t total = 0; // trusted as given: the plan, the file length and the events follow it
    std::shared_ptr<const std::atomic<bool>> cancel;
    Hops hops = Hops::any;                 // secure_only: a download whose bytes will run (the self-update)
    std::uint64_t chunk_size = CHUNK_SIZE; // tests only
    // Bytes free where the partial file lies; none: the file system's figure (tests only).
    FreeSpace free_space;
};

// Whether `missing` more bytes fit in `folder` (a `free_space` of none: the file
// system's figure): "not enough disk space: the download needs N more bytes, M bytes
// are free". A figure that cannot be had is logged, and the bytes are let go.
Status check_room(std::string_view id, const std::filesystem::path& folder, std::uint64_t missing, const FreeSpace& free_space);
// The same for what the job's partial file still lacks of its total (what it holds
// on disk already counts).
Status check_room_for(const DownloadJob& job);

// Returns once every worker has ended, so no event of the download follows it. On
// success the partial file holds the download and `sha256`, when given, its SHA-256
// (lower-case hex), taken as the bytes were written, so it costs no pass at the end;
// otherwise both files stay as they are for a later call. A cancelled download's error
// is "cancelled", of kind cancelled.
Status download_resumable(const StoreClient& client, const DownloadJob& job, std::string* sha256 = nullptr);

} // namespace vendelo::store
