// The SHA-256 of a download, computed while it is written, so that a finished download
// needs no second pass over its file. SHA-256 takes bytes in order while chunks finish
// in any order, so the digest follows the contiguous prefix of the file: the try that
// fetches the range right at its end feeds its bytes straight from the wire; a range
// that finished further on (or before a resume) is read back from the partial file once
// the prefix reaches it, by the engine's thread, which has nothing else to do then.
// Memory stays one read buffer whatever the order.
//
// Threads: any; a try's feed() needs no lock, since only one try streams at a time and
// nothing else touches the digest meanwhile. A streaming try that fails after feeding
// bytes spoils what it fed: the digest starts again from byte 0, reading the file back.
// Errors come at the end: the digest's own ("cannot load libcrypto: ..."), or "cannot
// read back <part> for its digest".
#pragma once

#include "crypto/sha256.h"
#include "util/result.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vendelo::store {

class PrefixDigest {
public:
    PrefixDigest(std::filesystem::path part_path, std::uint64_t total);

    // A range [start, end) already on disk (a chunk finished by an earlier call).
    void add_finished(std::uint64_t start, std::uint64_t end);

    // At the start of a try's body for the range from `start`: whether this try feeds
    // its bytes (it lies right at the prefix's end and no other try streams).
    bool begin(std::uint64_t start);
    // The next bytes of a streaming try, in order from its start.
    void feed(const char* data, std::size_t size);
    // The end of a try of [start, end): `streamed` as begin() answered, `ok` whether the
    // range is now whole on disk.
    void end(std::uint64_t start, std::uint64_t end, bool streamed, bool ok);

    // Reads back finished ranges as the prefix reaches them until close() is called;
    // run by one thread at a time (the engine's, while its workers fetch).
    void follow();
    void close();

    // Reads back what is left and gives the digest (lower-case hex) of the whole
    // download. Once, after every try has ended and the download is whole.
    Result<std::string> finish();

private:
    // Feeds the finished range at the prefix's end from the file; called with the lock
    // held, which it lets go while reading. `until_closed`: stops between pieces once
    // close() is called, leaving the rest of the range for finish().
    void drain_one(std::unique_lock<std::mutex>& lock, bool until_closed);
    bool drainable() const;
    // Throws away what was fed: everything before `start` is read back instead.
    void restart(std::uint64_t start);

    const std::filesystem::path m_part;
    const std::uint64_t m_total;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<crypto::Sha256> m_sha; // none: no digest can be had (m_failure says why)
    std::optional<Error> m_failure;
    std::uint64_t m_hashed = 0;                        // bytes fed, from 0
    std::map<std::uint64_t, std::uint64_t> m_finished; // start -> end of ranges not fed yet
    bool m_feeding = false;                            // a streaming try or a read-back owns the digest
    std::atomic<bool> m_closed = false;                // also read, without the lock, between pieces read back
    std::vector<char> m_buffer;
};

} // namespace vendelo::store
