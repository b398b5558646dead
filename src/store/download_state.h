// What the engine shares with its chunk workers and progress ticker during one
// ranged download.
#pragma once

#include "store/engine.h"
#include "store/part_state.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vendelo::store {

struct SharedDownload {
    SharedDownload(const StoreClient& c, const DownloadJob& j) : client(c), job(j) {}

    const StoreClient& client;
    const DownloadJob& job;
    std::vector<Chunk> pending; // in plan order

    std::atomic<std::size_t> next_pending { 0 };
    std::atomic<std::uint64_t> downloaded { 0 };
    std::atomic<bool> stop { false }; // a chunk failed for good: take no new one

    bool cancelled() const { return job.cancel && job.cancel->load(); }

    std::string url() const
    {
        std::lock_guard lock(m_url_mutex);
        return m_url;
    }
    void set_url(std::string url)
    {
        std::lock_guard lock(m_url_mutex);
        m_url = std::move(url);
    }

    // Adds a finished chunk and rewrites the state file under the same lock, so two
    // rewrites never interleave and each holds every chunk recorded before it.
    void record_done(std::uint64_t index)
    {
        std::lock_guard lock(m_done_mutex);
        m_done.insert(index);
        save_part_state(job.state_path, m_done);
    }
    std::set<std::uint64_t> done() const
    {
        std::lock_guard lock(m_done_mutex);
        return m_done;
    }
    void set_done(std::set<std::uint64_t> done)
    {
        std::lock_guard lock(m_done_mutex);
        m_done = std::move(done);
    }

private:
    mutable std::mutex m_url_mutex;
    std::string m_url;
    mutable std::mutex m_done_mutex;
    std::set<std::uint64_t> m_done;
};

// Takes chunks until none is left, `stop` is set or a chunk fails three times.
DownloadOutcome download_chunk_worker(SharedDownload& shared);

} // namespace vendelo::store
