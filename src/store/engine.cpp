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

using Clock = std::chrono::steady_clock;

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

// The probe's own reply of a server that ignores ranges (200), read into the file from
// offset 0. Its length must be the total: a shorter reply would leave a hole reported
// as done, a longer one bytes nobody asked for.
struct SingleStream {
    explicit SingleStream(SharedDownload& s) : shared(s) {}

    SharedDownload& shared;
    std::optional<platform::OffsetFile> file;
    std::optional<std::string> io_error;
    std::uint64_t position = 0;
    bool cancelled = false;
    bool too_long = false;
    Clock::time_point last_event;

    bool start()
    {
        auto opened = platform::OffsetFile::open_for_write(shared.job.part_path, false);
        if (!opened.ok()) {
            io_error = opened.error().message();
            return false;
        }
        file.emplace(opened.release_value());
        last_event = Clock::now();
        return true;
    }

    bool take(const char* data, std::size_t size)
    {
        if (shared.cancelled()) {
            cancelled = true;
            return false;
        }
        const std::uint64_t total = shared.job.total;
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - position));
        if (take > 0) {
            auto status = file->write_at(position, data, take);
            if (!status.ok()) {
                io_error = status.error().message();
                return false;
            }
            position += take;
            shared.downloaded.fetch_add(take);
        }
        if (take < size) {
            too_long = true;
            return false;
        }
        if (shared.job.app && Clock::now() - last_event >= shared.client.settings().timing.progress_interval) {
            emit_download_progress(*shared.job.app, shared.job.id, shared.downloaded.load(), total);
            last_event = Clock::now();
        }
        return true;
    }

    DownloadOutcome finish(const Exchange& exchange, const std::string& url)
    {
        if (cancelled || (exchange.ending == Ending::stopped && shared.cancelled()))
            return DownloadOutcome::cancelled();
        if (io_error)
            return DownloadOutcome::failed(*io_error);
        if (too_long)
            return DownloadOutcome::failed("reply longer than the download's size (" + std::to_string(shared.job.total) + " bytes)");
        if (exchange.ending != Ending::complete)
            return DownloadOutcome::failed(body_error_text(url));
        if (position < shared.job.total)
            return DownloadOutcome::failed("reply shorter than the download's size (" + std::to_string(position) + " of "
                + std::to_string(shared.job.total) + " bytes)");
        if (auto flushed = file->flush(); !flushed.ok())
            return DownloadOutcome::failed(flushed.error().message());
        return DownloadOutcome::completed();
    }
};

// Asks for the first byte to learn whether the server answers ranges. Nothing: go on
// with the ranged download. Otherwise the download's outcome (a server that ignores
// ranges has been read whole by then).
std::optional<DownloadOutcome> range_probe(SharedDownload& shared)
{
    const StoreClient& client = shared.client;
    for (unsigned tries = 0;;) {
        if (shared.cancelled())
            return DownloadOutcome::cancelled();
        const std::string url = shared.url();
        SingleStream stream(shared);
        bool streaming = false;
        Exchange exchange = client.get(
            url, { { "Range", "bytes=0-0" } }, std::nullopt,
            [&](long status) {
                streaming = status == 200 && stream.start();
                return streaming;
            },
            [&](const char* data, std::size_t size) { return stream.take(data, size); },
            [&] { return !shared.cancelled(); });
        if (streaming)
            return stream.finish(exchange, url);
        if (stream.io_error)
            return DownloadOutcome::failed(*stream.io_error);
        if (exchange.status == 0) {
            if (++tries >= MAX_ATTEMPTS)
                return DownloadOutcome::failed(send_error_text(url));
            client.wait_before_retry(tries);
            continue;
        }
        if (exchange.status == 403) {
            ++tries;
            if (const auto& presign = shared.job.presign) {
                auto renewed = presign_url(client, presign->key, presign->access_token);
                if (!renewed.ok())
                    return DownloadOutcome::failed(renewed.error().message());
                shared.set_url(renewed.value().url);
            }
            if (tries >= MAX_ATTEMPTS)
                return DownloadOutcome::failed("range probe kept returning 403");
            client.wait_before_retry(tries);
            continue;
        }
        if (exchange.status == 206)
            return std::nullopt;
        return DownloadOutcome::failed("range probe: HTTP " + net::status_text(exchange.status));
    }
}

DownloadOutcome run_worker(SharedDownload& shared)
{
    try {
        return download_chunk_worker(shared);
    } catch (const std::exception& e) {
        shared.stop.store(true);
        return DownloadOutcome::failed(std::string("download worker ended abnormally: ") + e.what());
    } catch (...) {
        shared.stop.store(true);
        return DownloadOutcome::failed("download worker ended abnormally");
    }
}

DownloadOutcome ranged_download(SharedDownload& shared, const std::vector<Chunk>& plan)
{
    std::optional<ProgressTicker> ticker;
    if (!shared.pending.empty() && shared.job.app) {
        try {
            ticker.emplace(*shared.job.app, shared, shared.client.settings().timing.progress_interval);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vendelo: download %s runs without progress events: %s\n", shared.job.id.c_str(), e.what());
        }
    }
    std::size_t count = std::min(shared.pending.size(), MAX_WORKERS);
    std::vector<DownloadOutcome> outcomes(count);
    std::vector<std::thread> workers;
    std::optional<DownloadOutcome> failed_to_start;
    for (std::size_t i = 0; i < count; ++i) {
        try {
            workers.emplace_back([&shared, &outcomes, i] { outcomes[i] = run_worker(shared); });
        } catch (const std::exception& e) {
            shared.stop.store(true);
            failed_to_start = DownloadOutcome::failed(std::string("download worker ended abnormally: ") + e.what());
            break;
        }
    }
    std::optional<DownloadOutcome> kept;
    for (std::size_t i = 0; i < workers.size(); ++i) {
        workers[i].join();
        if (!kept && outcomes[i].kind != DownloadOutcome::Kind::completed)
            kept = outcomes[i];
    }
    if (!kept)
        kept = failed_to_start;
    ticker.reset();
    if (shared.cancelled())
        return DownloadOutcome::cancelled();
    if (kept)
        return *kept;
    auto done = shared.done();
    std::size_t finished = 0;
    for (const auto& chunk : plan)
        finished += done.count(chunk.index);
    if (finished < plan.size())
        return DownloadOutcome::failed("incomplete download: " + std::to_string(finished) + "/" + std::to_string(plan.size()) + " chunks");
    return DownloadOutcome::completed();
}

// Gives the partial file its length and its blocks. Reserving more than is free would
// take every free block before failing, so what the file still lacks is measured
// against the free space first; a failed reservation gives its blocks back.
Status reserve_part_file(const DownloadJob& job)
{
    auto file = TRY(platform::OffsetFile::open_for_write(job.part_path, true));
    auto held = file.allocated_bytes();
    const std::uint64_t missing = !held.ok() ? job.total : job.total > held.value() ? job.total - held.value() : 0;
    if (missing > 0) {
        const auto& measure = job.free_space ? job.free_space : platform::free_space;
        auto available = measure(job.part_path.parent_path());
        if (!available.ok())
            std::fprintf(stderr, "vendelo: download %s: free space not checked: %s\n", job.id.c_str(), available.error().full_text().c_str());
        else if (missing > available.value())
            return Error("not enough disk space: the download needs " + std::to_string(missing) + " more bytes, "
                + std::to_string(available.value()) + " bytes are free");
    }
    return file.set_length_reserved(job.total);
}

} // namespace

DownloadOutcome download_resumable(const StoreClient& client, const DownloadJob& job)
{
    if (auto reserved = reserve_part_file(job); !reserved.ok())
        return DownloadOutcome::failed(reserved.error().message());
    const std::vector<Chunk> plan = plan_chunks(job.total, job.chunk_size);
    std::set<std::uint64_t> done = load_part_state(job.state_path);
    SharedDownload shared(client, job);
    std::uint64_t pending_bytes = 0;
    for (const auto& chunk : plan) {
        if (!done.count(chunk.index)) {
            shared.pending.push_back(chunk);
            pending_bytes += chunk.length();
        }
    }
    shared.downloaded.store(job.total >= pending_bytes ? job.total - pending_bytes : 0);
    shared.set_url(job.url);
    const bool fresh = done.empty();
    shared.set_done(std::move(done));
    if (fresh && !shared.pending.empty()) {
        if (auto outcome = range_probe(shared))
            return *outcome;
    }
    return ranged_download(shared, plan);
}

} // namespace vendelo::store
