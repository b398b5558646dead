#include "store/prefix_digest.h"

#include "util/text.h"

#include <fstream>

namespace vendelo::store {

namespace {

constexpr std::size_t read_piece = 1024 * 1024;

// Sha256 moves but cannot be assigned: the optional is emptied and filled in place.
void start_digest(std::optional<crypto::Sha256>& digest, std::optional<Error>& failure)
{
    digest.reset();
    auto started = crypto::Sha256::start();
    if (started.ok())
        digest.emplace(started.release_value());
    else
        failure = started.release_error();
}

} // namespace

PrefixDigest::PrefixDigest(std::filesystem::path part_path, std::uint64_t total)
    : m_part(std::move(part_path)), m_total(total)
{
    start_digest(m_sha, m_failure);
}

void PrefixDigest::add_finished(std::uint64_t start, std::uint64_t end)
{
    std::lock_guard lock(m_mutex);
    if (start < end)
        m_finished[start] = end;
    m_wake.notify_all();
}

bool PrefixDigest::begin(std::uint64_t start)
{
    std::lock_guard lock(m_mutex);
    if (!m_sha || m_feeding || start != m_hashed)
        return false;
    m_feeding = true;
    return true;
}

void PrefixDigest::feed(const char* data, std::size_t size)
{
    // Only the streaming try gets here, and while it streams no other thread feeds.
    if (m_sha)
        m_sha->update(data, size);
}

void PrefixDigest::end(std::uint64_t start, std::uint64_t end, bool streamed, bool ok)
{
    std::lock_guard lock(m_mutex);
    if (streamed) {
        m_feeding = false;
        if (ok)
            m_hashed = end;
        else
            restart(start);
    } else if (ok && start < end) {
        m_finished[start] = end;
    }
    m_wake.notify_all();
}

void PrefixDigest::restart(std::uint64_t start)
{
    start_digest(m_sha, m_failure);
    if (start > 0)
        m_finished[0] = start; // the prefix fed so far was finished ranges, all on disk
    m_hashed = 0;
}

bool PrefixDigest::drainable() const
{
    return m_sha && !m_feeding && !m_finished.empty() && m_finished.begin()->first == m_hashed;
}

void PrefixDigest::drain_one(std::unique_lock<std::mutex>& lock, bool until_closed)
{
    const auto [start, end] = *m_finished.begin();
    m_finished.erase(m_finished.begin());
    m_feeding = true;
    lock.unlock();
    // No try streams while this runs (begin() refuses), so the digest is this thread's.
    // A cancelled download must not wait for the rest of a range (after a restart, all
    // of the prefix) to be read back.
    bool read_whole = true;
    std::uint64_t at = start;
    {
        std::ifstream in(m_part, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start));
        m_buffer.resize(read_piece);
        while (at < end && read_whole && !(until_closed && m_closed.load())) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(read_piece, end - at));
            in.read(m_buffer.data(), static_cast<std::streamsize>(want));
            read_whole = in.gcount() == static_cast<std::streamsize>(want);
            if (read_whole) {
                m_sha->update(m_buffer.data(), want);
                at += want;
            }
        }
    }
    lock.lock();
    m_feeding = false;
    if (read_whole) {
        m_hashed = at;
        if (at < end)
            m_finished[at] = end;
    } else {
        m_sha.reset();
        m_failure = Error("cannot read back " + m_part.string() + " for its digest");
    }
    m_wake.notify_all();
}

void PrefixDigest::follow()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_closed || drainable(); });
        if (m_closed)
            return;
        drain_one(lock, true);
    }
}

void PrefixDigest::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_wake.notify_all();
}

Result<std::string> PrefixDigest::finish()
{
    std::unique_lock lock(m_mutex);
    while (drainable())
        drain_one(lock, false);
    if (m_failure)
        return *m_failure;
    if (!m_sha || m_feeding || m_hashed != m_total || !m_finished.empty())
        return Error("the digest covers " + std::to_string(m_hashed) + " of " + std::to_string(m_total) + " bytes");
    std::string digest = text::hex_lower(m_sha->finish());
    m_sha.reset();
    return digest;
}

} // namespace vendelo::store
