#include "store/engine.h"

#include "platform/free_space.h"
#include "platform/offset_file.h"
#include "store/download_state.h"
#include "store/progress.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <thread>

namespace vendelo::store {

namespace {

// Reports `downloaded` at a fixed pace until stopped: one event at once, then one per
// interval; it ends within an interval of being stopped.
class ProgressTicker {
public:
    ProgressTicker(const App& app, const SharedDownload& shared, std::chrono::milliseconds interval)
    {
        m_thread = std::thread([this, &app, &shared, interval] {
            std::unique_lock lock(m_mutex);
            while (!m_stop) {
                lock.unlock();
                emit_download_progress(app, shared.job.id, shared.downloaded.load(), shared.job.total);
                lock.lock();
                m_wake.wait_for(lock, interval, [this] { return m_stop; });
            }
        });
    }
    ~ProgressTicker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    ProgressTicker(const ProgressTicker&) = delete;
    ProgressTicker& operator=(const ProgressTicker&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// Asks for the first byte to learn whether the server answers ranges. Nothing: go on
// with the ranged download. Otherwise how the download ended: a server that ignores
// ranges answers the whole file, read as one chunk [0, total) that it must fill exactly
// (a shorter reply would leave a hole reported as done, a longer one bytes nobody asked for).
std::optional<Status> range_probe(SharedDownload& shared)
{
    const StoreClient& client = shared.client;
    const RangeFetch probe { "bytes=0-0", 200, Chunk { 0, 0, shared.job.total - 1 }, "reply", "the download's size" };
    for (unsigned tries = 0;;) {
        if (shared.cancelled())
            return download_cancelled();
        const std::string url = shared.url();
        FetchedRange reply = fetch_range(shared, url, probe);
        if (reply.status == 200)
            return std::move(reply.written);
        if (reply.status == 206)
            return std::nullopt;
        if (reply.status == 0) {
            if (++tries >= MAX_ATTEMPTS)
                return Error(send_error_text(url));
            client.wait_before_retry(tries);
            continue;
        }
        if (reply.status == 403) {
            ++tries;
            if (auto renewed = renew_address(shared); !renewed.ok())
                return renewed;
            if (tries >= MAX_ATTEMPTS)
                return Error("range probe kept returning 403");
            client.wait_before_retry(tries);
            continue;
        }
        return Error("range probe: HTTP " + net::status_text(reply.status));
    }
}

Status run_worker(SharedDownload& shared)
{
    try {
        return download_chunk_worker(shared);
    } catch (const std::exception& e) {
        shared.stop.store(true);
        return Error(std::string("download worker ended abnormally: ") + e.what());
    } catch (...) {
        shared.stop.store(true);
        return Error("download worker ended abnormally");
    }
}

Status ranged_download(SharedDownload& shared, const std::vector<Chunk>& plan)
{
    std::size_t count = std::min(shared.pending.size(), MAX_WORKERS);
    std::vector<Status> outcomes(count);
    std::vector<std::thread> workers;
    std::optional<Error> failed_to_start;
    // The last of the workers (this thread counting as one while it starts them) ends
    // the digest's reading back; meanwhile this thread does it.
    std::atomic<std::size_t> running { 1 };
    auto one_ended = [&shared, &running] {
        if (running.fetch_sub(1) == 1 && shared.digest)
            shared.digest->close();
    };
    for (std::size_t i = 0; i < count; ++i) {
        try {
            running.fetch_add(1);
            workers.emplace_back([&shared, &outcomes, &one_ended, i] {
                outcomes[i] = run_worker(shared);
                one_ended();
            });
        } catch (const std::exception& e) {
            running.fetch_sub(1);
            shared.stop.store(true);
            failed_to_start = Error(std::string("download worker ended abnormally: ") + e.what());
            break;
        }
    }
    one_ended();
    if (shared.digest)
        shared.digest->follow();
    std::optional<Error> kept;
    for (std::size_t i = 0; i < workers.size(); ++i) {
        workers[i].join();
        if (!kept && !outcomes[i].ok())
            kept = outcomes[i].error();
    }
    if (!kept)
        kept = failed_to_start;
    if (shared.cancelled())
        return download_cancelled();
    if (kept)
        return *kept;
    auto done = shared.done();
    std::size_t finished = 0;
    for (const auto& chunk : plan)
        finished += done.count(chunk.index);
    if (finished < plan.size())
        return Error("incomplete download: " + std::to_string(finished) + "/" + std::to_string(plan.size()) + " chunks");
    return {};
}

Status fetch_pending(SharedDownload& shared, const std::vector<Chunk>& plan, bool fresh)
{
    if (fresh && !shared.pending.empty()) {
        if (auto streamed = range_probe(shared))
            return std::move(*streamed);
    }
    return ranged_download(shared, plan);
}

// Gives the partial file its length and its blocks. Reserving more than is free would
// take every free block before failing, so what the file still lacks is measured
// against the free space first; a failed reservation gives its blocks back.
Status reserve_part_file(const DownloadJob& job)
{
    auto file = TRY(platform::OffsetFile::open_for_write(job.part_path, true));
    TRY_STATUS(check_room_for(job));
    return file.set_length_reserved(job.total);
}

} // namespace

Status check_room(std::string_view id, const std::filesystem::path& folder, std::uint64_t missing, const FreeSpace& free_space)
{
    if (missing == 0)
        return {};
    auto available = (free_space ? free_space : platform::free_space)(folder);
    if (!available.ok()) {
        std::fprintf(stderr, "vendelo: download %.*s: free space not checked: %s\n", static_cast<int>(id.size()), id.data(),
            available.error().full_text().c_str());
        return {};
    }
    if (missing > available.value())
        return Error("not enough disk space: the download needs " + std::to_string(missing) + " more bytes, "
            + std::to_string(available.value()) + " bytes are free");
    return {};
}

Status check_room_for(const DownloadJob& job)
{
    std::uint64_t held = 0;
    if (auto file = platform::OffsetFile::open_for_read(job.part_path); file.ok()) {
        if (auto blocks = file.value().allocated_bytes(); blocks.ok())
            held = blocks.value();
    }
    return check_room(job.id, job.part_path.parent_path(), job.total > held ? job.total - held : 0, job.free_space);
}

Status download_resumable(const StoreClient& client, const DownloadJob& job, std::string* sha256)
{
    TRY_STATUS(reserve_part_file(job));
    const std::vector<Chunk> plan = plan_chunks(job.total, job.chunk_size);
    std::set<std::uint64_t> done = load_part_state(job.state_path);
    SharedDownload shared(client, job);
    std::optional<PrefixDigest> digest;
    if (sha256) {
        digest.emplace(job.part_path, job.total);
        shared.digest = &*digest;
    }
    std::uint64_t pending_bytes = 0;
    for (const auto& chunk : plan) {
        if (!done.count(chunk.index)) {
            shared.pending.push_back(chunk);
            pending_bytes += chunk.length();
        } else if (digest) {
            digest->add_finished(chunk.start, chunk.end + 1);
        }
    }
    shared.downloaded.store(job.total >= pending_bytes ? job.total - pending_bytes : 0);
    shared.set_url(job.url);
    const bool fresh = done.empty();
    shared.set_done(std::move(done));

    // One ticker for the whole download, whichever way it is read; it has ended before
    // the call returns.
    std::optional<ProgressTicker> ticker;
    if (!shared.pending.empty() && job.app) {
        try {
            ticker.emplace(*job.app, shared, client.settings().timing.progress_interval);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vendelo: download %s runs without progress events: %s\n", job.id.c_str(), e.what());
        }
    }
    Status outcome = fetch_pending(shared, plan, fresh);
    ticker.reset();
    if (!outcome.ok() || !digest)
        return outcome;
    *sha256 = TRY(digest->finish());
    return {};
}

} // namespace vendelo::store
