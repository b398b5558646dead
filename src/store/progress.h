// Progress of Store downloads, reported to the page as "download-progress" events
// keyed by the download id (the Store item's id), and their cancellation by id
// through one table of cancel flags per App.
#pragma once

#include "core/app.h"
#include "util/json.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vendelo::store {

inline constexpr std::string_view DOWNLOAD_PROGRESS_EVENT = "download-progress";

struct DownloadProgress {
    std::string id;
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;
    float pct = 0;
    bool done = false;
    std::optional<std::string> error; // null when absent
};

// {"id","downloaded","total","pct","done","error"}, all six always.
Json serialize_download_progress(const DownloadProgress&);

// Running progress: pct = downloaded / total in 32-bit floats, 0 for a total of 0, not clamped.
void emit_download_progress(const App&, std::string_view id, std::uint64_t downloaded, std::uint64_t total);
// The end with an error: 0 of 0 bytes.
void emit_download_error(const App&, std::string_view id, std::string_view error);
// The successful end: size of size bytes, pct 1.
void emit_download_done(const App&, std::string_view id, std::uint64_t size);

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Id -> the cancel flag of the download running under it; one flag per id.
class DownloadCancelTable {
public:
    // A new flag (false) for `id`, replacing any earlier entry.
    CancelFlag add(const std::string& id);
    // Sets the flag of `id` when there is one.
    void cancel(const std::string& id);
    void remove(const std::string& id);
    bool contains(const std::string& id) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, CancelFlag> m_flags;
};

// Held by a running download; its end removes the id's entry, whichever flag it holds
// by then (a newer download of the same id included).
class DownloadRegistration {
public:
    DownloadRegistration(DownloadCancelTable& table, std::string id);
    ~DownloadRegistration();
    DownloadRegistration(const DownloadRegistration&) = delete;
    DownloadRegistration& operator=(const DownloadRegistration&) = delete;

    const CancelFlag& flag() const { return m_flag; }

private:
    DownloadCancelTable& m_table;
    std::string m_id;
    CancelFlag m_flag;
};

} // namespace vendelo::store
