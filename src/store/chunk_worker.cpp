/*
 * Fetches the chunks of one download into their places in a shared part file. Workers claim chunks
 * through an atomic counter, and each drives its chunk through repeated tries until it is written,
 * the tries run out or the download is cancelled. fetch_range performs one transfer and keeps the
 * progress counter and the optional digest in line with its outcome. A worker that gives up sets
 * the stop flag, which the others read before claiming another chunk.
 */
#include "store/download_state.h"

#include "platform/offset_file.h"

#include <algorithm>
#include <optional>

namespace vendelo::store {

namespace {

// Both ends are inclusive, as HTTP ranges are: start 0 and end 99 ask for 100 bytes.
std::string range_of(const Chunk& chunk) { return "bytes=" + std::to_string(chunk.start) + "-" + std::to_string(chunk.end); }

// One try of a chunk: its ranged GET, and what any reply but its 206 means.
Status try_chunk(SharedDownload& shared, const Chunk& chunk, net::HttpSession& session)
{
    const std::string url = shared.url();
    FetchedRange reply = fetch_range(shared, url, { range_of(chunk), 206, chunk }, &session);
    // A 206 only says that the body was accepted; writing it may still have failed, and that
    // status is passed on. A 200 for the whole file was not read and ends as an error below.
    if (reply.status == 206)
        return std::move(reply.written);
    if (reply.status == 0)
        return shared.cancelled() ? download_cancelled() : Error(send_error_text(url));
    // Renewal still returns an error, so the worker counts the try and waits. The next try reads
    // the new address through shared.url(). Without a presign job the renewal does nothing and the
    // same address is tried again.
    if (reply.status == 403) {
        TRY_STATUS(renew_address(shared));
        return Error("presigned URL expired (403)");
    }
    return Error("chunk HTTP " + net::status_text(reply.status));
}

} // namespace

Error download_cancelled() { return Error("cancelled", ErrorKind::cancelled); }

Status renew_address(SharedDownload& shared)
{
    const auto& presign = shared.job.presign;
    if (!presign)
        return {};
    auto renewed = presign_url(shared.client, presign->key, presign->access_token);
    if (!renewed.ok())
        return Error(renewed.error().message());
    shared.set_url(renewed.value().url);
    return {};
}

// Writes one range at its offset in the part file. Transport and write problems come back in the
// reply's status, and a reply with an unexpected HTTP status carries only that number.
FetchedRange fetch_range(SharedDownload& shared, const std::string& url, const RangeFetch& fetch, net::HttpSession* session)
{
    const Chunk& into = fetch.into;
    const std::uint64_t length = into.length();
    std::optional<platform::OffsetFile> file;
    std::optional<std::string> io_error;
    std::uint64_t written = 0;
    bool cancelled = false;
    bool too_long = false;
    bool began = false;    // the body was to be written: the digest hears how it ended
    bool streamed = false; // this try feeds the digest as it writes

    // The file is opened only after the expected status, so an error page never touches it.
    auto head = [&](long status) {
        if (status != fetch.expected)
            return false; // the body of any other reply is not read
        auto opened = platform::OffsetFile::open_for_write(shared.job.part_path, false);
        if (!opened.ok()) {
            io_error = opened.error().message();
            return false;
        }
        file.emplace(opened.release_value());
        began = shared.digest != nullptr;
        streamed = began && shared.digest->begin(into.start);
        return true;
    };
    auto body = [&](const char* data, std::size_t size) {
        if (shared.cancelled()) {
            cancelled = true;
            return false;
        }
        // Never past the end: the next chunk's bytes may be another worker's.
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, length - written));
        // With a length of 100, 90 written and 30 arriving, take is 10: those bytes are written,
        // then the leftover marks the reply as too long.
        if (take > 0) {
            auto status = file->write_at(into.start + written, data, take);
            if (!status.ok()) {
                io_error = status.error().message();
                return false;
            }
            if (streamed)
                shared.digest->feed(data, take);
            written += take;
            shared.downloaded.fetch_add(take);
        }
        if (take < size) {
            too_long = true;
            return false;
        }
        return true;
    };
    // The extra callback lets a cancellation be noticed even while no body bytes arrive.
    Exchange exchange = shared.client.get(
        url, { { "Range", fetch.range } }, std::nullopt, head, body, [&] { return !shared.cancelled(); },
        shared.job.hops, session);
    auto tell_digest = [&](bool whole) {
        if (began)
            shared.digest->end(into.start, into.end + 1, streamed, whole);
    };
    // Must come before finish, which uses the file: the file can be open only if the expected
    // status was seen.
    if (exchange.status != fetch.expected) {
        tell_digest(false);
        return { exchange.status, {} };
    }

    // The flags are read before the ending, because a sink that refuses data also ends the
    // exchange as stopped; otherwise a disk error would be reported as a body error.
    auto finish = [&]() -> Status {
        if (cancelled || (exchange.ending == Ending::stopped && shared.cancelled() && !io_error && !too_long))
            return download_cancelled();
        if (io_error)
            return Error(*io_error);
        if (too_long)
            return Error(std::string(fetch.reply) + " longer than " + fetch.bounds + " (" + std::to_string(length) + " bytes)");
        if (exchange.ending != Ending::complete)
            return Error(body_error_text(url));
        if (written < length)
            return Error(std::string(fetch.reply) + " shorter than " + fetch.bounds + " (" + std::to_string(written) + " of "
                + std::to_string(length) + " bytes)");
        return file->flush();
    };
    FetchedRange reply { exchange.status, finish() };
    // Told only after the flush, so the digest hears of a whole piece only when its bytes were
    // written without error.
    tell_digest(reply.written.ok());
    // A piece that did not come whole is fetched anew, so it must not be counted twice.
    if (!reply.written.ok())
        shared.downloaded.fetch_sub(written);
    return reply;
}

// Success means that this worker found nothing left or saw the stop flag. It does not show that
// the file is complete; that takes the results of all workers.
Status download_chunk_worker(SharedDownload& shared)
{
    if (shared.cancelled())
        return download_cancelled();
    net::HttpSession session = shared.client.session();
    for (;;) {
        if (shared.stop.load())
            return {};
        // The atomic step gives each position to one worker. The counter may run past the size, as
        // each worker needs one more claim to learn that nothing is left.
        std::size_t position = shared.next_pending.fetch_add(1);
        if (position >= shared.pending.size())
            return {};
        const Chunk& chunk = shared.pending[position];
        if (shared.cancelled())
            return download_cancelled();
        // The first try counts, so MAX_ATTEMPTS is the total number of tries, and there is no wait
        // after the last one.
        for (unsigned tries = 1;; ++tries) {
            Status tried = try_chunk(shared, chunk, session);
            if (tried.ok()) {
                shared.record_done(chunk.index);
                break;
            }
            if (tried.error().kind() == ErrorKind::cancelled)
                return tried;
            if (tries >= MAX_ATTEMPTS) {
                shared.stop.store(true);
                return Error("chunk " + std::to_string(chunk.index) + ": " + tried.error().message());
            }
            shared.client.wait_before_retry(tries);
            if (shared.cancelled())
                return download_cancelled();
        }
        if (shared.cancelled())
            return download_cancelled();
    }
}

} // namespace vendelo::store
