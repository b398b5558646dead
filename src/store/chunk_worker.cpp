#include "store/download_state.h"

#include "platform/offset_file.h"

#include <algorithm>
#include <optional>

namespace vendelo::store {

namespace {

enum class TryEnd { succeeded, cancelled, failed };

struct TryResult {
    TryEnd end = TryEnd::failed;
    std::string error;
};

TryResult failed(std::string text) { return { TryEnd::failed, std::move(text) }; }

// One ranged GET of the chunk, its body written at the chunk's offsets and counted in
// `downloaded`. A try that does not succeed takes its bytes off again, so a chunk
// fetched anew is never counted twice.
TryResult fetch_chunk(SharedDownload& shared, const Chunk& chunk)
{
    const std::string url = shared.url();
    const std::uint64_t length = chunk.length();
    std::optional<platform::OffsetFile> file;
    std::optional<std::string> io_error;
    std::uint64_t written = 0;
    bool cancelled = false;
    bool too_long = false;

    auto head = [&](long status) {
        if (status != 206)
            return false; // the body of any other reply is not read
        auto opened = platform::OffsetFile::open_for_write(shared.job.part_path, false);
        if (!opened.ok()) {
            io_error = opened.error().message();
            return false;
        }
        file.emplace(opened.release_value());
        return true;
    };
    auto body = [&](const char* data, std::size_t size) {
        if (shared.cancelled()) {
            cancelled = true;
            return false;
        }
        // Never past the chunk's end: the next chunk's bytes may be another worker's.
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, length - written));
        if (take > 0) {
            auto status = file->write_at(chunk.start + written, data, take);
            if (!status.ok()) {
                io_error = status.error().message();
                return false;
            }
            written += take;
            shared.downloaded.fetch_add(take);
        }
        if (take < size) {
            too_long = true;
            return false;
        }
        return true;
    };
    Exchange exchange = shared.client.get(url,
        { { "Range", "bytes=" + std::to_string(chunk.start) + "-" + std::to_string(chunk.end) } },
        std::nullopt, head, body, [&] { return !shared.cancelled(); });

    if (exchange.status == 206 && exchange.ending != Ending::no_reply) {
        auto rolled_back = [&](TryResult result) {
            shared.downloaded.fetch_sub(written);
            return result;
        };
        if (cancelled || (exchange.ending == Ending::stopped && shared.cancelled() && !io_error && !too_long))
            return rolled_back({ TryEnd::cancelled, {} });
        if (io_error)
            return rolled_back(failed(*io_error));
        if (too_long)
            return rolled_back(failed("chunk reply longer than its range (" + std::to_string(length) + " bytes)"));
        if (exchange.ending != Ending::complete)
            return rolled_back(failed(body_error_text(url)));
        if (written < length)
            return rolled_back(failed("chunk reply shorter than its range (" + std::to_string(written) + " of "
                + std::to_string(length) + " bytes)"));
        if (auto flushed = file->flush(); !flushed.ok())
            return rolled_back(failed(flushed.error().message()));
        return { TryEnd::succeeded, {} };
    }
    if (exchange.status == 0) {
        if (shared.cancelled())
            return { TryEnd::cancelled, {} };
        return failed(send_error_text(url));
    }
    if (exchange.status == 403) {
        if (const auto& presign = shared.job.presign) {
            auto renewed = presign_url(shared.client, presign->key, presign->access_token);
            if (!renewed.ok())
                return failed(renewed.error().message());
            shared.set_url(renewed.value().url);
        }
        return failed("presigned URL expired (403)");
    }
    return failed("chunk HTTP " + net::status_text(exchange.status));
}

} // namespace

DownloadOutcome download_chunk_worker(SharedDownload& shared)
{
    if (shared.cancelled())
        return DownloadOutcome::cancelled();
    for (;;) {
        if (shared.stop.load())
            return DownloadOutcome::completed();
        std::size_t position = shared.next_pending.fetch_add(1);
        if (position >= shared.pending.size())
            return DownloadOutcome::completed();
        const Chunk& chunk = shared.pending[position];
        if (shared.cancelled())
            return DownloadOutcome::cancelled();
        for (unsigned tries = 1;; ++tries) {
            TryResult result = fetch_chunk(shared, chunk);
            if (result.end == TryEnd::succeeded) {
                shared.record_done(chunk.index);
                break;
            }
            if (result.end == TryEnd::cancelled)
                return DownloadOutcome::cancelled();
            if (tries >= MAX_ATTEMPTS) {
                shared.stop.store(true);
                return DownloadOutcome::failed("chunk " + std::to_string(chunk.index) + ": " + result.error);
            }
            shared.client.wait_before_retry(tries);
            if (shared.cancelled())
                return DownloadOutcome::cancelled();
        }
        if (shared.cancelled())
            return DownloadOutcome::cancelled();
    }
}

} // namespace vendelo::store
