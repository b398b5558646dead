/*
 * Opens zip archives from a file or from memory and streams their entries out decompressed.
 * Opening finds the end record, parses the central directory it points to, and then checks that
 * the ranges claimed by the entries do not overlap; each step relies on bounds established by the
 * one before. Extraction checks the entry's local header, reads its data in chunks, passes them
 * through a decoder for the entry's method, and counts and checksums the output on its way to the
 * caller's sink. All archive bytes come through Source, which hides whether they lie in memory or
 * in a file.
 */
#include "zip/reader.h"

#include "zip/bytes.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <numeric>
#include <system_error>

namespace vendelo::zip {

using namespace detail;

namespace {

constexpr std::size_t chunk_size = 64 * 1024;
// Streams returned beyond this number are closed instead of kept, so a burst of parallel reads
// does not leave its file handles open.
constexpr std::size_t max_idle_handles = 8;
// The end record may be followed by a comment of at most 65,535 bytes.
constexpr std::uint64_t end_search_span = end_record_size + 0xFFFF;

Error invalid(const std::string& detail)
{
    return Error("invalid zip archive: " + detail);
}

Error entry_error(const std::string& problem, const Entry& entry)
{
    return Error(problem + ": " + entry.name);
}

} // namespace

std::uint32_t detail::crc32_update(std::uint32_t crc, std::span<const std::uint8_t> data)
{
    constexpr std::size_t step = 1u << 30;
    // The running value is handed back to zlib on each round, so the result does not depend on how
    // the data is cut. A first call starts from 0.
    uLong value = crc;
    for (std::size_t done = 0; done < data.size();) {
        auto n = std::min(step, data.size() - done);
        value = ::crc32(value, data.data() + done, static_cast<uInt>(n));
        done += n;
    }
    return static_cast<std::uint32_t>(value);
}

std::string detail::last_system_error(const char* fallback)
{
    // Stream operations do not reset errno, so callers set it to 0 just before the operation.
    // Otherwise a code left by some earlier call would be reported here.
    int code = errno;
    if (code == 0)
        return fallback;
    return std::generic_category().message(code);
}

// Random-access bytes of an archive. read_at is safe to call from several
// threads at once.
class Source {
public:
    explicit Source(std::uint64_t size) : m_size(size) {}
    virtual ~Source() = default;
    std::uint64_t size() const { return m_size; }

    Status read_at(std::uint64_t offset, std::span<std::uint8_t> out) const
    {
        // Written as a subtraction because offset + out.size() could wrap around. With a size of
        // 100 and an offset of 90, a read of 20 bytes fails since 20 > 10. Implementations of
        // read_checked can therefore take the range as valid.
        if (offset > m_size || out.size() > m_size - offset)
            return Error("unexpected end of archive");
        return read_checked(offset, out);
    }

private:
    virtual Status read_checked(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
    std::uint64_t m_size;
};

namespace {

class MemorySource final : public Source {
public:
    // Borrows the bytes: the caller must keep them alive and unchanged for as long as the source
    // is used.
    explicit MemorySource(std::span<const std::uint8_t> bytes) : Source(bytes.size()), m_bytes(bytes) {}
    // The base class is initialised before the members, so owned.size() is read before the vector
    // is moved away.
    explicit MemorySource(std::vector<std::uint8_t> owned)
        : Source(owned.size()), m_owned(std::move(owned)), m_bytes(m_owned)
    {
    }

private:
    Status read_checked(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        // An empty span may carry a null pointer, which memcpy does not accept even for a length
        // of 0.
        if (!out.empty())
            std::memcpy(out.data(), m_bytes.data() + offset, out.size());
        return {};
    }

    // Must stay declared before m_bytes: members are initialised in declaration order, and the
    // span has to be taken from the vector after it has been filled.
    std::vector<std::uint8_t> m_owned;
    std::span<const std::uint8_t> m_bytes;
};

// Each read leases a stream of its own, so concurrent readers never share a
// position. m_mutex guards m_idle only; a leased stream belongs to one thread.
class FileSource final : public Source {
public:
    FileSource(std::filesystem::path path, std::uint64_t size, std::unique_ptr<std::ifstream> first)
        : Source(size), m_path(std::move(path))
    {
        // The stream that measured the file becomes the first idle one, so the first read needs no
        // second open. Its position does not matter, as each read seeks first.
        m_idle.push_back(std::move(first));
    }

    static Result<std::unique_ptr<std::ifstream>> open_stream(const std::filesystem::path& path)
    {
        auto stream = std::make_unique<std::ifstream>();
        // Unbuffered: reads go straight into the caller's chunk.
        stream->rdbuf()->pubsetbuf(nullptr, 0);
        // Cleared so that last_system_error reports this open and not an older failure.
        errno = 0;
        stream->open(path, std::ios::binary);
        if (!stream->is_open())
            return Error(last_system_error("cannot open file"));
        return stream;
    }

private:
    Status read_checked(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        std::unique_ptr<std::ifstream> stream;
        {
            // The lock is held only while a stream is taken out or put back. Opening, seeking and
            // reading run outside it, so one slow read does not hold up the other threads.
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                stream = std::move(m_idle.back());
                m_idle.pop_back();
            }
        }
        if (!stream) {
            auto opened = open_stream(m_path);
            if (!opened.ok())
                return Error("cannot read archive").caused_by(opened.error().message());
            stream = opened.release_value();
        }
        // With an error flag still set, seekg and read would do nothing, so the flags are cleared
        // before the stream is used again.
        stream->clear();
        stream->seekg(static_cast<std::streamoff>(offset));
        std::size_t done = 0;
        if (*stream) {
            stream->read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
            done = static_cast<std::size_t>(stream->gcount());
        }
        // Only a stream that delivered the full count goes back to the pool. After a short read it
        // is closed when the pointer leaves scope, and a later read opens a new one if no other is
        // idle.
        bool healthy = done == out.size();
        if (healthy) {
            std::lock_guard lock(m_mutex);
            if (m_idle.size() < max_idle_handles)
                m_idle.push_back(std::move(stream));
        }
        if (!healthy)
            return Error("unexpected end of archive");
        return {};
    }

    std::filesystem::path m_path;
    // Mutable, like the pool it guards, because reads are const yet take streams out and return
    // them.
    mutable std::mutex m_mutex;
    mutable std::vector<std::unique_ptr<std::ifstream>> m_idle;
};

struct EndOfDirectory {
    std::uint64_t entry_count = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
    std::uint64_t directory_limit = 0; // where the end records begin
};

// Reads the tail of the archive, picks the end record, lets a ZIP64 record override its values,
// and checks that the resulting directory range lies before the end records. Later code depends on
// that range being inside the file.
Result<EndOfDirectory> read_end_of_directory(const Source& source)
{
    std::uint64_t size = source.size();
    if (size < end_record_size)
        return invalid("end of central directory not found");
    std::uint64_t span_size = std::min(size, end_search_span);
    std::vector<std::uint8_t> tail(span_size);
    TRY_STATUS(source.read_at(size - span_size, tail));

    // The last signature whose record and comment fit the file.
    std::optional<std::size_t> found;
    // The test comes before the decrement, so the body runs from tail.size() - 22 down to 0. A
    // file of just 22 bytes starts with pos at 1 and looks once, at 0. This start also keeps all
    // fields read at pos inside the tail.
    for (std::size_t pos = tail.size() - end_record_size + 1; pos-- > 0;) {
        if (load32(&tail[pos]) != end_record_signature)
            continue;
        std::uint16_t comment = load16(&tail[pos + 20]);
        // A match whose comment would run past the end is passed over, and the search goes on
        // towards the front. Bytes left over after the comment are accepted.
        if (pos + end_record_size + comment <= tail.size()) {
            found = pos;
            break;
        }
    }
    if (!found)
        return invalid("end of central directory not found");
    const std::uint8_t* record = &tail[*found];
    // Converts the position in the tail to one in the file: for a file of 100,000 bytes the tail
    // starts at 34,443, so a match at 65,535 means offset 99,978.
    std::uint64_t record_offset = size - span_size + *found;

    EndOfDirectory end;
    std::uint16_t disk = load16(record + 4);
    std::uint16_t directory_disk = load16(record + 6);
    std::uint16_t entries_here = load16(record + 8);
    end.entry_count = load16(record + 10);
    end.directory_size = load32(record + 12);
    end.directory_offset = load32(record + 16);
    end.directory_limit = record_offset;

    // The locator sits directly before the end record and is recognised by its signature alone.
    // When it is there, the ZIP64 values replace the narrower ones even if those hold no overflow
    // marker.
    bool has_locator = false;
    if (record_offset >= zip64_locator_size) {
        std::uint8_t probe[4];
        TRY_STATUS(source.read_at(record_offset - zip64_locator_size, probe));
        has_locator = load32(probe) == zip64_locator_signature;
    }
    if (has_locator) {
        std::uint8_t locator[zip64_locator_size];
        std::uint64_t locator_offset = record_offset - zip64_locator_size;
        TRY_STATUS(source.read_at(locator_offset, locator));
        std::uint32_t record_disk = load32(locator + 4);
        std::uint64_t zip64_offset = load64(locator + 8);
        std::uint32_t total_disks = load32(locator + 16);
        if (record_disk != 0 || total_disks > 1)
            return invalid("multi-disk archives are not supported");
        // The first test keeps the subtraction in the second from wrapping. Together they ensure
        // that the 56 fixed bytes fit between the record's start and the locator.
        if (zip64_offset > locator_offset || locator_offset - zip64_offset < zip64_end_record_size)
            return invalid("ZIP64 end record out of bounds");
        std::uint8_t zip64[zip64_end_record_size];
        TRY_STATUS(source.read_at(zip64_offset, zip64));
        if (load32(zip64) != zip64_end_record_signature)
            return invalid("bad ZIP64 end record signature");
        std::uint64_t record_size = load64(zip64 + 4);
        // The stated size leaves out the signature and the size field itself, 12 bytes in all, so
        // a record of 56 bytes states 44. If the record starts 76 bytes before the locator, it may
        // state at most 64.
        if (record_size < zip64_end_record_size - 12 || record_size > locator_offset - zip64_offset - 12)
            return invalid("bad ZIP64 end record size");
        // Both 32-bit disk numbers are reduced to zero or non-zero, because storing them in the
        // 16-bit variable would turn 0x10000 into 0.
        disk = load32(zip64 + 16) == 0 && load32(zip64 + 20) == 0 ? 0 : 1;
        directory_disk = 0;
        std::uint64_t here = load64(zip64 + 24);
        end.entry_count = load64(zip64 + 32);
        end.directory_size = load64(zip64 + 40);
        end.directory_offset = load64(zip64 + 48);
        // The directory now has to end before the ZIP64 record, which itself comes before the
        // locator and the plain end record.
        end.directory_limit = zip64_offset;
        if (here != end.entry_count)
            return invalid("multi-disk archives are not supported");
    } else if (entries_here != end.entry_count) {
        return invalid("multi-disk archives are not supported");
    }
    if (disk != 0 || directory_disk != 0)
        return invalid("multi-disk archives are not supported");
    // The offset is tested first so that the subtraction cannot wrap. With a limit of 1000 and an
    // offset of 900, a directory of 200 bytes is refused; one of 80 passes, as a gap before the
    // end records is allowed.
    if (end.directory_offset > end.directory_limit
        || end.directory_size > end.directory_limit - end.directory_offset)
        return invalid("central directory out of bounds");
    // Every central header takes at least 46 bytes: a count that cannot fit is a lie.
    if (end.entry_count > end.directory_size / central_header_size)
        return invalid("entry count exceeds central directory size");
    return end;
}

// Widens the 32-bit fields marked 0xFFFFFFFF (and the 16-bit disk marked
// 0xFFFF) from the ZIP64 extra field, in the order the format fixes. Bounds
// are checked afterwards against the real archive, so a lying field fails there.
Status apply_zip64_extra(Entry& entry, std::uint32_t& disk, std::span<const std::uint8_t> extra)
{
    // The flags are taken before anything is overwritten, and they decide the layout: the extra
    // field holds values only for marked fields. If just the uncompressed size and the offset are
    // marked, the first 8 bytes are the size and the next 8 the offset.
    bool need_usize = entry.uncompressed_size == 0xFFFFFFFF;
    bool need_csize = entry.compressed_size == 0xFFFFFFFF;
    bool need_offset = entry.local_header_offset == 0xFFFFFFFF;
    bool need_disk = disk == 0xFFFF;
    if (!need_usize && !need_csize && !need_offset && !need_disk)
        return {};
    std::size_t pos = 0;
    // pos stays at or below extra.size(), since each block's length is checked before pos moves
    // past it, so the subtraction cannot wrap.
    while (extra.size() - pos >= 4) {
        std::uint16_t id = load16(&extra[pos]);
        std::uint16_t length = load16(&extra[pos + 2]);
        pos += 4;
        if (length > extra.size() - pos)
            break; // a malformed trailing block: nothing more to find
        if (id == zip64_extra_id) {
            const std::uint8_t* field = &extra[pos];
            // Counts down within this block only, so a short ZIP64 block is an error and does not
            // borrow bytes from the block after it.
            std::size_t left = length;
            auto take64 = [&](std::uint64_t& value) -> bool {
                if (left < 8)
                    return false;
                value = load64(field);
                field += 8;
                left -= 8;
                return true;
            };
            if (need_usize && !take64(entry.uncompressed_size))
                return invalid("short ZIP64 extra field in entry " + entry.name);
            if (need_csize && !take64(entry.compressed_size))
                return invalid("short ZIP64 extra field in entry " + entry.name);
            if (need_offset && !take64(entry.local_header_offset))
                return invalid("short ZIP64 extra field in entry " + entry.name);
            if (need_disk) {
                if (left < 4)
                    return invalid("short ZIP64 extra field in entry " + entry.name);
                disk = load32(field);
            }
            return {};
        }
        pos += length;
    }
    // No ZIP64 field: the markers are plain values (a size of exactly
    // 4,294,967,295 is written so by writers without the large-file option).
    return {};
}

Result<std::vector<Entry>> read_central_directory(const Source& source, const EndOfDirectory& end)
{
    // The size has been checked against the archive's own length, so the allocation is no larger
    // than the source. Failing to get that much memory is handled in from_source.
    std::vector<std::uint8_t> directory(end.directory_size);
    TRY_STATUS(source.read_at(end.directory_offset, directory));

    std::vector<Entry> entries;
    // The reservation is capped at 65,536 entries; a larger directory grows the vector as headers
    // are really parsed.
    entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(end.entry_count, 65536)));
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < end.entry_count; ++i) {
        if (directory.size() - pos < central_header_size)
            return invalid("truncated central directory");
        const std::uint8_t* header = &directory[pos];
        if (load32(header) != central_header_signature)
            return invalid("bad central directory header signature");
        Entry entry;
        entry.version_made_by = load16(header + 4);
        entry.flags = load16(header + 8);
        entry.method = load16(header + 10);
        entry.dos_time = load16(header + 12);
        entry.dos_date = load16(header + 14);
        entry.crc32 = load32(header + 16);
        entry.compressed_size = load32(header + 20);
        entry.uncompressed_size = load32(header + 24);
        std::size_t name_length = load16(header + 28);
        std::size_t extra_length = load16(header + 30);
        std::size_t comment_length = load16(header + 32);
        std::uint32_t disk = load16(header + 34);
        entry.external_attributes = load32(header + 38);
        entry.local_header_offset = load32(header + 42);
        // Three 16-bit lengths add up to at most 196,605, so this sum cannot overflow.
        std::size_t variable = name_length + extra_length + comment_length;
        if (directory.size() - pos - central_header_size < variable)
            return invalid("truncated central directory");
        const std::uint8_t* name = header + central_header_size;
        entry.name.assign(reinterpret_cast<const char*>(name), name_length);
        // Has to run before the bounds test below, which would otherwise judge the 0xFFFFFFFF
        // markers instead of the real values. The name is already set because the error texts use
        // it.
        TRY_STATUS(apply_zip64_extra(entry, disk, { name + name_length, extra_length }));
        if (disk != 0)
            return invalid("multi-disk archives are not supported");
        // Local header and data must lie before the central directory.
        if (entry.local_header_offset > end.directory_offset
            || end.directory_offset - entry.local_header_offset < local_header_size
            || entry.compressed_size > end.directory_offset - entry.local_header_offset - local_header_size)
            return invalid("entry out of bounds: " + entry.name);
        entries.push_back(std::move(entry));
        // Steps over the extra field and comment as well, to the next header. Bytes remaining
        // after the last counted header are ignored.
        pos += central_header_size + variable;
    }
    return entries;
}

// An entry's local header and data are its own: entries that share bytes let a small
// archive stand for far more data than it holds. Ranges are located from the central
// directory (the local header, the name and the data); answers, per entry, where the
// next one begins, which its data (after the local header's own lengths) must not pass.
Result<std::vector<std::uint64_t>> data_limits(const std::vector<Entry>& entries, std::uint64_t data_end)
{
    // Indexes are sorted and not the entries, so that limits can be stored under each entry's own
    // index and the directory order stays as callers see it.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].local_header_offset < entries[b].local_header_offset;
    });
    // The entry lying last in the file has no successor, so it keeps data_end as its limit.
    std::vector<std::uint64_t> limits(entries.size(), data_end);
    for (std::size_t k = 1; k < order.size(); ++k) {
        const Entry& before = entries[order[k - 1]];
        const Entry& next = entries[order[k]];
        // The offset and size were bounded when the directory was parsed, so this sum cannot
        // overflow. An entry at 0 with a 5-byte name and 100 bytes of data ends at 135: a next
        // entry at 120 is refused, one at 135 is accepted. Gaps are allowed, and two entries at
        // the same offset fail.
        std::uint64_t end = before.local_header_offset + local_header_size + before.name.size() + before.compressed_size;
        if (end > next.local_header_offset)
            return invalid("overlapping entries: " + before.name + " and " + next.name);
        limits[order[k - 1]] = next.local_header_offset;
    }
    return limits;
}

// Decoders: feed() consumes compressed input and emits decompressed output;
// finish() tells whether the stream ended properly.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Consumes `input` (all of it unless the stream ended); `last` when no
    // more compressed bytes follow.
    virtual Status run(std::span<const std::uint8_t> input, bool last, const ChunkSink& emit) = 0;
};

// Passes the input span straight on without a copy. It needs no end check of its own, because
// extract compares the total with the declared size.
class StoredDecoder final : public Decoder {
public:
    Status run(std::span<const std::uint8_t> input, bool, const ChunkSink& emit) override
    {
        if (input.empty())
            return {};
        return emit(input);
    }
};

class InflateDecoder final : public Decoder {
public:
    explicit InflateDecoder(const Entry& entry) : m_entry(entry), m_output(chunk_size) {}
    ~InflateDecoder() override
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }

    // Must succeed before run is called. m_ready is set only then, so the destructor does not end
    // a stream that was not started.
    Status init()
    {
        std::memset(&m_stream, 0, sizeof m_stream);
        // Negative window bits select raw deflate, without the zlib header and checksum; zip
        // entries hold the data in that form and carry their CRC-32 separately.
        if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
            return Error("cannot start deflate decoder");
        m_ready = true;
        return {};
    }

    Status run(std::span<const std::uint8_t> input, bool last, const ChunkSink& emit) override
    {
        if (m_ended)
            return {}; // bytes after the end of the stream are ignored
        m_stream.next_in = const_cast<Bytef*>(input.data());
        m_stream.avail_in = static_cast<uInt>(input.size());
        // One input chunk can expand to many output buffers, so this goes round until the stream
        // ends, more input is needed, or an error occurs.
        for (;;) {
            m_stream.next_out = m_output.data();
            m_stream.avail_out = static_cast<uInt>(m_output.size());
            int ret = inflate(&m_stream, Z_NO_FLUSH);
            std::size_t produced = m_output.size() - m_stream.avail_out;
            if (produced > 0)
                TRY_STATUS(emit({ m_output.data(), produced }));
            if (ret == Z_STREAM_END) {
                m_ended = true;
                return {};
            }
            // Room left in the output shows that zlib has nothing more to flush. Z_BUF_ERROR means
            // no progress was possible, as when the previous round used up the input and exactly
            // filled the buffer; it is not a data error.
            if (ret == Z_BUF_ERROR || (ret == Z_OK && m_stream.avail_in == 0 && m_stream.avail_out != 0)) {
                // Needs more input.
                if (last)
                    return entry_error("truncated entry data", m_entry);
                return {};
            }
            // Z_OK at this point means the output buffer was full or input is left, so the loop
            // continues. Other codes, such as a request for a preset dictionary, end the
            // extraction.
            if (ret != Z_OK)
                return entry_error("invalid deflate data", m_entry);
        }
    }

private:
    // Held by reference, so the entry must outlive the decoder.
    const Entry& m_entry;
    // zlib's internal state points back to this struct, so it must keep its address after init.
    // extract moves only the owning pointer, which leaves the object in place.
    z_stream m_stream {};
    std::vector<std::uint8_t> m_output;
    bool m_ready = false;
    bool m_ended = false;
};

// One decoder context per thread, reused: setting up a context (and its
// window buffer) per entry would dominate packages of many small files.
struct ThreadDecoderContext {
    ZSTD_DCtx* context = nullptr;
    // Runs when the thread ends; ZSTD_freeDCtx accepts a null pointer, so a failed creation needs
    // no check.
    ~ThreadDecoderContext() { ZSTD_freeDCtx(context); }
};

class ZstdDecoder final : public Decoder {
public:
    explicit ZstdDecoder(const Entry& entry) : m_entry(entry), m_output(chunk_size) {}

    Status init()
    {
        // Decoders on the same thread share this context, so only one may be in use at a time:
        // starting a second would reset the first in mid-stream.
        thread_local ThreadDecoderContext cached;
        if (!cached.context)
            cached.context = ZSTD_createDCtx();
        // Drops whatever an earlier extraction left behind, such as a frame abandoned when its
        // sink failed. The context's parameters and buffers are kept.
        if (!cached.context || ZSTD_isError(ZSTD_DCtx_reset(cached.context, ZSTD_reset_session_only)))
            return Error("cannot start Zstandard decoder");
        m_context = cached.context;
        return {};
    }

    Status run(std::span<const std::uint8_t> input, bool last, const ChunkSink& emit) override
    {
        ZSTD_inBuffer in { input.data(), input.size(), 0 };
        for (;;) {
            ZSTD_outBuffer out { m_output.data(), m_output.size(), 0 };
            std::size_t consumed_before = in.pos;
            // Returns 0 once a frame is fully decoded and flushed; another non-error value means
            // there is more to do. That is what m_frame_open records below.
            std::size_t ret = ZSTD_decompressStream(m_context, &out, &in);
            if (ZSTD_isError(ret))
                return Error("invalid Zstandard data: " + m_entry.name).caused_by(ZSTD_getErrorName(ret));
            // A call without progress after a finished frame only asks for the
            // next frame's header; it does not reopen anything.
            if (in.pos != consumed_before || out.pos > 0)
                m_frame_open = ret != 0;
            if (out.pos > 0)
                TRY_STATUS(emit({ m_output.data(), out.pos }));
            // The decoder has flushed all it can once it leaves room in the output.
            if (in.pos == in.size && out.pos < out.size)
                break;
        }
        // Several frames may follow one another, but the data has to stop at the end of one. Input
        // that stops inside a frame, or has none, is reported as truncated.
        if (last && m_frame_open)
            return entry_error("truncated entry data", m_entry);
        return {};
    }

private:
    const Entry& m_entry;
    ZSTD_DCtx* m_context = nullptr; // the thread's cached context
    std::vector<std::uint8_t> m_output;
    bool m_frame_open = true; // no frame at all is as bad as half a frame
};

} // namespace

Reader::Reader(std::unique_ptr<Source> source, std::vector<Entry> entries, std::uint64_t data_end,
    std::vector<std::uint64_t> limits)
    : m_source(std::move(source)), m_entries(std::move(entries)), m_data_end(data_end), m_limits(std::move(limits))
{
}

// Defaulted here, after Source has been defined, because destroying it through the unique_ptr
// needs the complete type.
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

Result<Reader> Reader::from_source(std::unique_ptr<Source> source)
{
    // A directory can pass the bounds checks and still not fit in memory, so a failed allocation
    // becomes an ordinary error for the caller.
    try {
        auto end = TRY(read_end_of_directory(*source));
        auto entries = TRY(read_central_directory(*source, end));
        // Entry data must end where the directory starts, so its offset serves as the upper bound
        // here and again as the reader's data_end.
        auto limits = TRY(data_limits(entries, end.directory_offset));
        return Reader(std::move(source), std::move(entries), end.directory_offset, std::move(limits));
    } catch (const std::bad_alloc&) {
        return invalid("central directory too large");
    }
}

Result<Reader> Reader::open_file(const std::filesystem::path& path)
{
    auto stream = FileSource::open_stream(path);
    if (!stream.ok())
        return Error("cannot open " + path.string(), ErrorKind::cannot_open).caused_by(stream.error().message());
    // A folder opens as a stream on Linux; only reading it fails.
    std::error_code ignored;
    // This overload does not throw. If the check itself fails it returns false, and opening goes
    // on to the size query and the reads.
    if (std::filesystem::is_directory(path, ignored))
        return Error("cannot open " + path.string(), ErrorKind::cannot_open).caused_by(std::generic_category().message(EISDIR));
    auto handle = stream.release_value();
    handle->seekg(0, std::ios::end);
    auto end = handle->tellg();
    // tellg returns -1 on failure, which has to be caught before the cast would turn it into a
    // huge size.
    if (end < 0)
        return Error("cannot open " + path.string(), ErrorKind::cannot_open).caused_by("cannot determine the file size");
    auto size = static_cast<std::uint64_t>(end);
    return from_source(std::make_unique<FileSource>(path, size, std::move(handle)));
}

// The reader keeps only a view, so the bytes must outlive it; the overload taking a vector keeps
// the data itself.
Result<Reader> Reader::open_memory(std::span<const std::uint8_t> bytes)
{
    return from_source(std::make_unique<MemorySource>(bytes));
}

Result<Reader> Reader::open_memory(std::vector<std::uint8_t> bytes)
{
    return from_source(std::make_unique<MemorySource>(std::move(bytes)));
}

std::optional<std::size_t> Reader::find(std::string_view name) const
{
    // A linear search over the stored bytes: separators and case must match exactly, and among
    // duplicate names the first in directory order is returned.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].name == name)
            return i;
    }
    return std::nullopt;
}

namespace {

// Offset of the entry's data, after its local header has been checked.
// `limit`: where the next entry begins, or `data_end` for the last.
Result<std::uint64_t> locate_data(const Source& source, const Entry& entry, std::uint64_t data_end, std::uint64_t limit)
{
    std::uint8_t header[local_header_size];
    if (auto read = source.read_at(entry.local_header_offset, header); !read.ok())
        return entry_error("cannot read entry", entry).caused_by(read.error().message());
    if (load32(header) != local_header_signature)
        return entry_error("invalid local header", entry);
    // The name and extra lengths come from the local header, since its extra field may differ in
    // length from the directory's. With a 5-byte name and 28 extra bytes, data starts 63 bytes
    // after the header's offset.
    std::uint64_t start = entry.local_header_offset + local_header_size + load16(header + 26) + load16(header + 28);
    if (start > data_end || entry.compressed_size > data_end - start)
        return entry_error("entry data out of bounds", entry);
    // data_limits could not see the local extra field, so the real range may reach further than
    // the one it checked. It is tested again here against the next entry's start.
    if (start > limit || entry.compressed_size > limit - start)
        return entry_error("entry data overlaps the next entry", entry);
    if (entry.is_encrypted())
        return entry_error("encrypted entries are not supported", entry);
    switch (entry.method) {
    case static_cast<std::uint16_t>(Method::Stored):
        // Stored data is passed on unchanged, so two different sizes cannot both be true.
        if (entry.compressed_size != entry.uncompressed_size)
            return entry_error("size mismatch", entry);
        break;
    case static_cast<std::uint16_t>(Method::Deflate):
    case static_cast<std::uint16_t>(Method::Zstandard):
        break;
    default:
        return entry_error("unsupported compression method " + std::to_string(entry.method), entry);
    }
    return start;
}

} // namespace

// Runs the same header checks as extract but decodes nothing, so damaged data or a wrong CRC-32 is
// not noticed here.
Status Reader::open_entry(std::size_t index) const
{
    if (index >= m_entries.size())
        return Error("no entry at index " + std::to_string(index));
    TRY(locate_data(*m_source, m_entries[index], m_data_end, m_limits[index]));
    return {};
}

Status Reader::extract(std::size_t index, const ChunkSink& sink) const
{
    if (index >= m_entries.size())
        return Error("no entry at index " + std::to_string(index));
    const Entry& entry = m_entries[index];
    std::uint64_t position = TRY(locate_data(*m_source, entry, m_data_end, m_limits[index]));
    // Some writers mark empty entries (folders above all) as compressed with
    // no data at all; there is nothing to decode.
    if (entry.compressed_size == 0 && entry.uncompressed_size == 0) {
        // The CRC-32 of no data is 0, so another value contradicts the empty entry.
        if (entry.crc32 != 0)
            return entry_error("CRC-32 mismatch", entry);
        return {};
    }

    std::unique_ptr<Decoder> decoder;
    if (entry.method == static_cast<std::uint16_t>(Method::Deflate)) {
        auto inflater = std::make_unique<InflateDecoder>(entry);
        TRY_STATUS(inflater->init());
        decoder = std::move(inflater);
    } else if (entry.method == static_cast<std::uint16_t>(Method::Zstandard)) {
        auto zstd = std::make_unique<ZstdDecoder>(entry);
        TRY_STATUS(zstd->init());
        decoder = std::move(zstd);
    } else {
        // Only Stored is left here, because locate_data has refused the methods not handled above.
        decoder = std::make_unique<StoredDecoder>();
    }

    std::uint32_t crc = 0;
    std::uint64_t produced = 0;
    // Wraps the caller's sink. produced cannot exceed the declared size, so the subtraction does
    // not wrap: with 100 declared and 90 produced, a chunk of 20 is refused before the sink sees
    // it. The CRC-32 is compared only at the end, so callers must not rely on what they received
    // until extract succeeds.
    ChunkSink checked = [&](std::span<const std::uint8_t> chunk) -> Status {
        // Stop at once when the data outgrows its declared size (a lying header or a bomb).
        if (chunk.size() > entry.uncompressed_size - produced)
            return entry_error("size mismatch", entry);
        produced += chunk.size();
        crc = crc32_update(crc, chunk);
        return sink(chunk);
    };

    // No larger than the data needs: 200 compressed bytes get a 200-byte buffer. The minimum of 1
    // covers an entry with no compressed bytes but a declared output.
    std::vector<std::uint8_t> input(static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, std::max<std::uint64_t>(entry.compressed_size, 1))));
    std::uint64_t remaining = entry.compressed_size;
    // The body runs at least once, so an entry with no compressed bytes still reaches its decoder
    // with last set. A deflate or Zstandard decoder then reports truncated data.
    do {
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, input.size()));
        std::span<std::uint8_t> chunk(input.data(), n);
        if (auto read = m_source->read_at(position, chunk); !read.ok())
            return entry_error("cannot read entry", entry).caused_by(read.error().message());
        position += n;
        remaining -= n;
        TRY_STATUS(decoder->run(chunk, remaining == 0, checked));
    } while (remaining > 0);

    // The sink only stops output that is too long; this catches a stream that ended properly but
    // produced too little.
    if (produced != entry.uncompressed_size)
        return entry_error("size mismatch", entry);
    if (crc != entry.crc32)
        return entry_error("CRC-32 mismatch", entry);
    return {};
}

Result<std::vector<std::uint8_t>> Reader::extract_to_memory(std::size_t index, std::uint64_t max_size) const
{
    if (index >= m_entries.size())
        return Error("no entry at index " + std::to_string(index));
    const Entry& entry = m_entries[index];
    // Judging by the declared size is enough to keep to max_size, because extract stops an entry
    // that outgrows it.
    if (entry.uncompressed_size > max_size || entry.uncompressed_size > std::vector<std::uint8_t>().max_size())
        return entry_error("entry too large", entry);
    std::vector<std::uint8_t> content;
    try {
        // Grow with the data actually produced, never on the header's word alone.
        content.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entry.uncompressed_size, 16 * chunk_size)));
        TRY_STATUS(extract(index, [&](std::span<const std::uint8_t> chunk) -> Status {
            // An allocation failure thrown here passes through extract, whose buffers and decoder
            // are released on the way, and is turned into an error below.
            content.insert(content.end(), chunk.begin(), chunk.end());
            return {};
        }));
    } catch (const std::bad_alloc&) {
        return entry_error("not enough memory to read entry", entry);
    }
    return content;
}

Status Reader::extract_to_file(std::size_t index, const std::filesystem::path& target) const
{
    if (index >= m_entries.size())
        return Error("no entry at index " + std::to_string(index));
    std::ofstream out;
    errno = 0;
    // The target is created or emptied before the entry is checked, so when extraction fails an
    // empty or partial file remains, and dealing with it is left to the caller.
    out.open(target, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return Error(last_system_error("cannot create file"));
    TRY_STATUS(extract(index, [&](std::span<const std::uint8_t> chunk) -> Status {
        // Reset for each chunk, so that an error text belongs to this write.
        errno = 0;
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        if (!out)
            return Error(last_system_error("cannot write file"));
        return {};
    }));
    errno = 0;
    // Closing flushes what is still buffered, so a full disk may show up only here. Left to the
    // destructor, that failure would go unreported.
    out.close();
    if (out.fail())
        return Error(last_system_error("cannot write file"));
    return {};
}

} // namespace vendelo::zip
