// What the engine shares with its chunk workers and progress ticker during one
// download, and the one fetch of a range that the range probe and the workers share.
#pragma once

#include "store/engine.h"
#include "store/part_state.h"
#include "store/prefix_digest.h"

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
    PrefixDigest* digest = nullptr;   // none: the caller wants no digest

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

// The error of a download that its cancel flag ended: "cancelled", of kind cancelled.
Error download_cancelled();

// Asks the store API for a new address when the job can (it has a presign context);
// without one the same address is tried again.
Status renew_address(SharedDownload& shared);

// One GET of `range`. A reply with the `expected` status has its body written over
// `into`, counted in `downloaded` and taken off again unless it filled `into` exactly;
// The bytes go to the download's digest too, when it has one.
// `written` then says how that went, its texts naming the reply as `reply` and its
// bounds as `bounds` ("chunk reply shorter than its range (100 of 262144 bytes)").
// Any other reply is not read: only its status (0 for none) comes back.
struct RangeFetch {
    std::string range; // the Range header's value
    long expected = 206;
    Chunk into;
    const char* reply = "chunk reply";
    const char* bounds = "its range";
};
struct FetchedRange {
    long status = 0;
    Status written;
};
// `session`: the caller's kept connection (a worker's), or none for a request of its own.
FetchedRange fetch_range(SharedDownload& shared, const std::string& url, const RangeFetch& fetch, net::HttpSession* session = nullptr);

// Takes chunks until none is left, `stop` is set or a chunk fails three times, all over
// one session, so its chunks share a connection.
Status download_chunk_worker(SharedDownload& shared);

} // namespace vendelo::store
