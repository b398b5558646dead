/*
 * Builds a zip archive front to back: a local header and data for each entry, then the central
 * directory and end records. An entry goes through begin_entry, write and end_entry; an Encoder
 * compresses it and keeps the CRC and sizes, which end_entry patches into the header already
 * written. Output goes to a Sink, either a file or memory, whose position gives the offsets
 * recorded for the directory. An EntryCompressor runs the same Encoder into memory, and
 * add_compressed then stores the result without compressing again. One entry may be open at a
 * time, and an archive accepts no entries after finish.
 */
#include "zip/writer.h"

#include "zip/bytes.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace vendelo::zip {

using namespace detail;

namespace {

// Used both as the encoder's output buffer size and as the point at which finish() hands the
// collected directory bytes to the sink.
constexpr std::size_t output_chunk = 64 * 1024;
constexpr std::size_t file_block = 8 * 1024;
constexpr std::size_t zstd_stage_limit = 128 * 1024;
// The pieces compressed at once when an entry has workers: small enough that
// files of a few MiB use them, large enough that the ratio barely moves.
constexpr int zstd_job_size = 4 * 1024 * 1024;
// The largest value a 32-bit header field can hold. ZIP64 also uses it as the marker for "the real
// value is in the extra field", which is why finish() compares offsets with >= rather than >.
constexpr std::uint64_t max_classic_size = 0xFFFFFFFF;
// MS-DOS packs a date as (year - 1980) << 9 | month << 5 | day, so 1 January 1980 is 0 | 32 | 1 =
// 0x0021. With a fixed date and time the archive bytes do not depend on the clock.
constexpr std::uint16_t dos_date_1980_01_01 = 0x0021;
constexpr std::uint16_t dos_time_midnight = 0;
// The high byte 3 means Unix, which tells readers to take the upper 16 bits of the external
// attributes as a file mode. The low byte is filled with the version needed: 0x0300 | 20 = 0x0314.
constexpr std::uint16_t made_by_unix = 0x0300;
// A Unix mode in the upper half: regular file, rw-r--r--.
constexpr std::uint32_t file_attributes = 0100644u << 16;
constexpr std::uint32_t folder_attributes = (040755u << 16) | 0x10; // with the MS-DOS folder bit
constexpr std::uint16_t flag_utf8_name = 0x0800;
constexpr const char* large_file_error = "Large file option has not been set";

// Append-only output that can also correct earlier bytes. m_position counts the bytes appended by
// write; patch must leave it unchanged, because entry offsets and the directory size are computed
// from it.
class Sink {
public:
    virtual ~Sink() = default;
    virtual Status write(std::span<const std::uint8_t> data) = 0;
    // Overwrites bytes already written (header fields known only after the data).
    virtual Status patch(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
    virtual Status flush() = 0;
    virtual std::vector<std::uint8_t> take() { return {}; }
    std::uint64_t position() const { return m_position; }

protected:
    std::uint64_t m_position = 0;
};

class MemorySink final : public Sink {
public:
    Status write(std::span<const std::uint8_t> data) override
    {
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        m_position += data.size();
        return {};
    }
    // The range must lie wholly within bytes already written: memcpy neither grows the vector nor
    // checks its bounds.
    Status patch(std::uint64_t offset, std::span<const std::uint8_t> data) override
    {
        std::memcpy(m_bytes.data() + offset, data.data(), data.size());
        return {};
    }
    Status flush() override { return {}; }
    std::vector<std::uint8_t> take() override { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

class FileSink final : public Sink {
public:
    explicit FileSink(std::ofstream stream) : m_stream(std::move(stream)) {}

    Status write(std::span<const std::uint8_t> data) override
    {
        // Cleared first so that a failure reports this call's system error and not one left over
        // from earlier. The stream's error state is never reset here, so once a write fails the
        // later ones fail too.
        errno = 0;
        m_stream.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!m_stream)
            return Error(last_system_error("cannot write archive"));
        // Advanced only after a successful write, so it does not count bytes that the stream
        // refused.
        m_position += data.size();
        return {};
    }
    Status patch(std::uint64_t offset, std::span<const std::uint8_t> data) override
    {
        errno = 0;
        m_stream.seekp(static_cast<std::streamoff>(offset));
        m_stream.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // Returns to the end of the written data; otherwise the next write would land just after
        // the patched field and overwrite the entry's content.
        m_stream.seekp(static_cast<std::streamoff>(m_position));
        if (!m_stream)
            return Error(last_system_error("cannot write archive"));
        return {};
    }
    // The stream buffers its output, so a full disk may show up only here and not in the write
    // that caused it.
    Status flush() override
    {
        errno = 0;
        m_stream.flush();
        if (!m_stream)
            return Error(last_system_error("cannot write archive"));
        return {};
    }

private:
    std::ofstream m_stream;
};

// What finish() needs to write one central directory header. Records are kept in memory until
// then, so the archive's memory use grows with the number of entries, not with their content.
struct CentralRecord {
    std::string name;
    std::uint16_t version_needed = 20;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    // Position of the entry's local header in the archive; end_entry also adds field offsets to it
    // when patching.
    std::uint64_t offset = 0;
    std::uint32_t attributes = file_attributes;
};

// Where an encoder's output goes.
class Output {
public:
    virtual ~Output() = default;
    virtual Status put(std::span<const std::uint8_t> data) = 0;
};

// Passes compressed bytes straight to the archive. It holds a reference, so it is created for one
// call and must not outlive the sink.
class SinkOutput final : public Output {
public:
    explicit SinkOutput(Sink& sink) : m_sink(sink) {}
    Status put(std::span<const std::uint8_t> data) override { return m_sink.write(data); }

private:
    Sink& m_sink;
};

// Appends compressed bytes to a caller's vector, which must stay in place while this object is
// used.
class MemoryOutput final : public Output {
public:
    explicit MemoryOutput(std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    Status put(std::span<const std::uint8_t> data) override
    {
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        return {};
    }

private:
    std::vector<std::uint8_t>& m_bytes;
};

} // namespace

// One entry's compression and running totals, whether it is streamed into an
// archive or compressed apart: the same calls give the same bytes either way.
class Encoder {
public:
    Encoder() = default;
    // zlib's internal state points back to its z_stream, so m_deflate must keep its address. With
    // copying deleted there is no implicit move either; owners hold the Encoder through a pointer.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder()
    {
        // Only a stream that deflateInit2 accepted may be ended; stored and Zstandard entries
        // never set this flag.
        if (m_deflate_ready)
            deflateEnd(&m_deflate);
    }

    // `zstd` is borrowed (kept across entries by its owner); `unlimited` lifts
    // the 32-bit size limits (ZIP64 forced).
    Status start(const EntryOptions& options, ZSTD_CCtx* zstd, bool unlimited)
    {
        m_method = options.method;
        m_unlimited = unlimited;
        switch (options.method) {
        case Method::Stored:
            return {};
        case Method::Deflate:
            // Negative window bits select raw deflate, without the zlib header and checksum, as
            // zip entries require. Levels outside 0 to 9 are pulled into range, so 12 becomes 9.
            if (deflateInit2(&m_deflate, std::clamp(options.level, 0, 9), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return Error("cannot start deflate compression");
            m_deflate_ready = true;
            m_output.resize(output_chunk);
            return {};
        case Method::Zstandard:
            // The context is shared by successive entries, so it is fully reset first: neither the
            // previous entry's settings nor an unfinished frame may carry over. A null context,
            // from a failed ZSTD_createCCtx, is also reported here. The job size matters only with
            // workers and is left alone without them.
            if (!zstd || ZSTD_isError(ZSTD_CCtx_reset(zstd, ZSTD_reset_session_and_parameters))
                || ZSTD_isError(ZSTD_CCtx_setParameter(zstd, ZSTD_c_compressionLevel, options.level))
                || ZSTD_isError(ZSTD_CCtx_setParameter(zstd, ZSTD_c_nbWorkers, options.workers))
                || (options.workers > 0 && ZSTD_isError(ZSTD_CCtx_setParameter(zstd, ZSTD_c_jobSize, zstd_job_size))))
                return Error("cannot start Zstandard compression");
            m_zstd = zstd;
            m_output.resize(output_chunk);
            return {};
        }
        return Error("unsupported compression method " + std::to_string(static_cast<std::uint16_t>(options.method)));
    }

    Status write(std::span<const std::uint8_t> data, Output& out)
    {
        // Written as a subtraction so that the sum cannot wrap. m_uncompressed never passes the
        // limit while limits apply, so the right side cannot go below zero.
        if (!m_unlimited && data.size() > max_classic_size - m_uncompressed)
            return Error(large_file_error);
        m_uncompressed += data.size();
        // The CRC covers the uncompressed bytes, so it is updated here, before staging, and
        // compress() does not touch it.
        m_crc = crc32_update(m_crc, data);
        if (m_method == Method::Zstandard && !m_started) {
            // Data is staged while the total stays within 128 KiB. With 100 KiB held, another 28
            // KiB still fits, but 40 KiB does not: the held bytes are then compressed first,
            // followed by the new ones, which keeps the content in order.
            if (data.size() <= zstd_stage_limit - m_staged.size()) {
                m_staged.insert(m_staged.end(), data.begin(), data.end());
                return {};
            }
            m_started = true;
            auto staged = std::move(m_staged);
            TRY_STATUS(compress(staged, false, out));
        }
        return compress(data, false, out);
    }

    Status finish(Output& out)
    {
        std::vector<std::uint8_t> staged;
        if (m_method == Method::Zstandard && !m_started) {
            m_started = true;
            staged = std::move(m_staged);
            // The size must be pledged before the first compression call on the frame. It is known
            // exactly here because the whole entry is still staged; an empty entry pledges 0.
            // Entries that outgrew the stage skip this and only end their stream.
            if (ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(m_zstd, staged.size())))
                return Error("Zstandard compression failed");
        }
        return compress(staged, true, out);
    }

    std::uint32_t crc() const { return m_crc; }
    std::uint64_t uncompressed_size() const { return m_uncompressed; }
    std::uint64_t compressed_size() const { return m_compressed; }

private:
    Status emit(std::span<const std::uint8_t> data, Output& out)
    {
        // Compressors often take input without producing output yet, so empty pieces are normal
        // and are dropped.
        if (data.empty())
            return {};
        // Checked apart from the uncompressed size, since data that does not compress can come out
        // slightly larger than it went in.
        if (!m_unlimited && data.size() > max_classic_size - m_compressed)
            return Error(large_file_error);
        m_compressed += data.size();
        return out.put(data);
    }

    // Runs the compressor over `input`; `finish` ends the stream.
    Status compress(std::span<const std::uint8_t> input, bool finish, Output& out)
    {
        switch (m_method) {
        case Method::Stored:
            return emit(input, out);
        case Method::Deflate: {
            // avail_in is 32 bits wide, so larger inputs are fed in 1 GiB steps. An input of 2.5
            // GiB takes three rounds, and only the last may use Z_FINISH.
            constexpr std::size_t step = 1u << 30;
            std::size_t done = 0;
            // The body runs at least once even for empty input; finish() depends on this to end a
            // stream when no data is left.
            do {
                auto n = std::min(step, input.size() - done);
                m_deflate.next_in = const_cast<Bytef*>(input.data() + done);
                m_deflate.avail_in = static_cast<uInt>(n);
                done += n;
                int flush = finish && done == input.size() ? Z_FINISH : Z_NO_FLUSH;
                for (;;) {
                    m_deflate.next_out = m_output.data();
                    m_deflate.avail_out = static_cast<uInt>(m_output.size());
                    int ret = ::deflate(&m_deflate, flush);
                    // Z_BUF_ERROR is deliberately not treated as a failure: it only means that no
                    // progress was possible in this call, as with empty input.
                    if (ret == Z_STREAM_ERROR)
                        return Error("deflate compression failed");
                    TRY_STATUS(emit({ m_output.data(), m_output.size() - m_deflate.avail_out }, out));
                    // When finishing, loop until zlib reports the end of the stream. Otherwise
                    // stop once the input is used up and the output buffer was not filled; a full
                    // buffer may mean that more output is waiting.
                    if (flush == Z_FINISH ? ret == Z_STREAM_END : m_deflate.avail_in == 0 && m_deflate.avail_out != 0)
                        break;
                }
            } while (done < input.size());
            return {};
        }
        case Method::Zstandard: {
            ZSTD_inBuffer in { input.data(), input.size(), 0 };
            auto mode = finish ? ZSTD_e_end : ZSTD_e_continue;
            for (;;) {
                ZSTD_outBuffer buffer { m_output.data(), m_output.size(), 0 };
                std::size_t ret = ZSTD_compressStream2(m_zstd, &buffer, &in, mode);
                if (ZSTD_isError(ret))
                    return Error("Zstandard compression failed").caused_by(ZSTD_getErrorName(ret));
                TRY_STATUS(emit({ m_output.data(), buffer.pos }, out));
                // When ending, a return value of 0 means the frame is complete and flushed. When
                // continuing, it is enough that the input was consumed; output still inside the
                // context comes out in later calls.
                if (finish ? ret == 0 : in.pos == in.size)
                    break;
            }
            return {};
        }
        }
        return Error("unsupported compression method");
    }

    Method m_method = Method::Stored;
    bool m_unlimited = false;
    std::uint32_t m_crc = 0;
    std::uint64_t m_uncompressed = 0;
    std::uint64_t m_compressed = 0;
    z_stream m_deflate {};
    bool m_deflate_ready = false;
    ZSTD_CCtx* m_zstd = nullptr;
    // Zstandard: the first bytes are held back, so an entry that ends within
    // them is compressed with its exact size known (small tables, fast set-up).
    std::vector<std::uint8_t> m_staged;
    // Set once staging is over and bytes go directly to the compressor; it stays set for the rest
    // of the entry.
    bool m_started = false;
    std::vector<std::uint8_t> m_output;
};

namespace {

// The entry being written into the archive.
struct PendingEntry {
    CentralRecord record;
    std::size_t zip64_extra_at = 0; // offset of the local ZIP64 sizes, when written
    Encoder encoder;
};

// The first fields of every entry, in order; `record` holds its name, method and
// flags, and its CRC and sizes when they are known (else zero, patched later).
std::vector<std::uint8_t> local_header(const CentralRecord& record, bool force_zip64, std::size_t& zip64_extra_at)
{
    std::vector<std::uint8_t> header;
    // The extra 20 bytes are for the ZIP64 field: 4 for id and length, 16 for the two sizes.
    header.reserve(local_header_size + record.name.size() + 20);
    put32(header, local_header_signature);
    put16(header, record.version_needed);
    put16(header, record.flags);
    put16(header, record.method);
    put16(header, dos_time_midnight);
    put16(header, dos_date_1980_01_01);
    put32(header, record.crc);
    put32(header, force_zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(record.compressed_size));
    put32(header, force_zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(record.uncompressed_size));
    // The cast loses nothing, because check_new_entry refuses names longer than 0xFFFF bytes.
    put16(header, static_cast<std::uint16_t>(record.name.size()));
    put16(header, force_zip64 ? 20 : 0);
    header.insert(header.end(), record.name.begin(), record.name.end());
    if (force_zip64) {
        put16(header, zip64_extra_id);
        put16(header, 16);
        // The fixed fields take 30 bytes, so for "a.txt" the sizes start at 30 + 5 + 4 = 39. The
        // caller's value is left unchanged when ZIP64 is not forced.
        zip64_extra_at = header.size();
        // The uncompressed size comes first here, the reverse of the order in the fixed fields
        // above. The patch in end_entry must follow the same order.
        put64(header, record.uncompressed_size);
        put64(header, record.compressed_size);
    }
    return header;
}

} // namespace

struct Writer::State {
    std::unique_ptr<Sink> sink;
    WriterOptions options;
    bool is_file = false;
    std::vector<CentralRecord> central;
    // Names whose local header has been written. A name stays taken even if its entry later fails.
    std::unordered_set<std::string> names;
    // Non-null exactly while an entry is open; dropping it abandons the entry, which then never
    // reaches `central`.
    std::unique_ptr<PendingEntry> pending;
    bool finished = false;
    // Kept across entries: a fresh context per entry spends most of its time
    // clearing tables, which dominates archives of many small files.
    ZSTD_CCtx* zstd = nullptr;

    ~State() { ZSTD_freeCCtx(zstd); }

    // Checks every entry must pass before anything of it is written.
    Status check_new_entry(std::string_view name) const
    {
        if (finished)
            return Error("archive already finished");
        if (pending)
            return Error("an entry is already open");
        if (name.size() > 0xFFFF)
            return Error("entry name too long");
        if (names.contains(std::string(name)))
            return Error("duplicate entry name: " + std::string(name));
        return {};
    }

    CentralRecord new_record(std::string_view name, Method method) const
    {
        CentralRecord record;
        record.name = std::string(name);
        record.method = static_cast<std::uint16_t>(method);
        // Taken from the current position, so the record must be made before the local header is
        // written.
        record.offset = sink->position();
        // Zstandard needs version 6.3 and the others 2.0; forced ZIP64 raises the value to at
        // least 4.5, so deflate goes from 20 to 45 while Zstandard stays at 63.
        record.version_needed = method == Method::Zstandard ? 63 : 20;
        if (options.force_zip64)
            record.version_needed = std::max<std::uint16_t>(record.version_needed, 45);
        // The UTF-8 flag is set only if the name has a byte outside ASCII; plain ASCII names read
        // the same with or without it.
        if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            record.flags |= flag_utf8_name;
        return record;
    }
};

Writer::Writer(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

Writer::~Writer()
{
    // A file archive gets its directory even if the caller never finished it. The open entry is
    // dropped first, since finish() would otherwise record it as complete. Errors are lost here,
    // so callers who care must call finish() themselves. A moved-from Writer has no state and is
    // skipped.
    if (m_state && m_state->is_file && !m_state->finished) {
        m_state->pending.reset();
        (void)finish();
    }
}

Result<Writer> Writer::create_file(const std::filesystem::path& path, WriterOptions options)
{
    std::ofstream stream;
    errno = 0;
    stream.open(path, std::ios::binary | std::ios::trunc);
    if (!stream.is_open())
        return Error("cannot create " + path.string()).caused_by(last_system_error("cannot create file"));
    auto state = std::make_unique<State>();
    state->sink = std::make_unique<FileSink>(std::move(stream));
    state->options = options;
    state->is_file = true;
    return Writer(std::move(state));
}

Writer Writer::in_memory(WriterOptions options)
{
    auto state = std::make_unique<State>();
    state->sink = std::make_unique<MemorySink>();
    state->options = options;
    return Writer(std::move(state));
}

Status Writer::add_directory(std::string_view name)
{
    std::string folder(name);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    // Folders are empty stored entries whose name ends in a slash, which is how zip readers
    // recognise them. The name is completed first so that "a" and "a/" count as duplicates.
    TRY_STATUS(begin_entry(folder, { Method::Stored, 0 }));
    // Attributes appear only in the central directory, so setting them after the local header is
    // written is still in time.
    m_state->pending->record.attributes = folder_attributes;
    return end_entry();
}

Status Writer::add_bytes(std::string_view name, std::span<const std::uint8_t> data, EntryOptions options)
{
    TRY_STATUS(begin_entry(name, options));
    TRY_STATUS(write(data));
    return end_entry();
}

Status Writer::add_bytes(std::string_view name, std::string_view data, EntryOptions options)
{
    return add_bytes(name, { reinterpret_cast<const std::uint8_t*>(data.data()), data.size() }, options);
}

Status Writer::add_file(std::string_view name, const std::filesystem::path& source, EntryOptions options)
{
    std::ifstream in;
    errno = 0;
    // The source is opened before the entry begins, so a missing file leaves the archive
    // untouched.
    in.open(source, std::ios::binary);
    if (!in.is_open())
        return Error(last_system_error("cannot open file"));
    TRY_STATUS(begin_entry(name, options));
    std::array<std::uint8_t, file_block> block;
    for (;;) {
        errno = 0;
        in.read(reinterpret_cast<char*>(block.data()), block.size());
        auto n = static_cast<std::size_t>(in.gcount());
        if (in.bad()) {
            m_state->pending.reset(); // a half-read file must not be recorded as complete
            return Error(last_system_error("cannot read file"));
        }
        if (n > 0)
            TRY_STATUS(write({ block.data(), n }));
        // The last read is usually short: a file of 20000 bytes arrives as 8192, 8192 and 3616,
        // and the end is seen on the third read. If the size is an exact multiple of the block,
        // one more read returns 0 bytes.
        if (in.eof())
            break;
    }
    return end_entry();
}

Status Writer::begin_entry(std::string_view name, EntryOptions options)
{
    auto& state = *m_state;
    TRY_STATUS(state.check_new_entry(name));
    auto pending = std::make_unique<PendingEntry>();
    pending->record = state.new_record(name, options.method);
    if (options.method == Method::Zstandard && !state.zstd)
        state.zstd = ZSTD_createCCtx();
    TRY_STATUS(pending->encoder.start(options, state.zstd, state.options.force_zip64));

    // CRC and sizes are patched in once the data is written.
    TRY_STATUS(state.sink->write(local_header(pending->record, state.options.force_zip64, pending->zip64_extra_at)));
    // The name and the pending entry are recorded only after the header is written, so an earlier
    // failure leaves no entry open and the name free.
    state.names.insert(pending->record.name);
    state.pending = std::move(pending);
    return {};
}

Status Writer::write(std::span<const std::uint8_t> data)
{
    auto& state = *m_state;
    if (!state.pending)
        return Error("no entry is open");
    SinkOutput out(*state.sink);
    auto done = state.pending->encoder.write(data, out);
    // A failed entry is abandoned. Bytes already in the sink remain there, but no directory record
    // will point to them.
    if (!done.ok())
        state.pending.reset();
    return done;
}

Status Writer::end_entry()
{
    auto& state = *m_state;
    if (!state.pending)
        return Error("no entry is open");
    SinkOutput out(*state.sink);
    auto& encoder = state.pending->encoder;
    // Must come before the totals are read: staged or buffered data is still being compressed
    // here, and that changes the compressed size.
    auto compressed = encoder.finish(out);
    if (!compressed.ok()) {
        state.pending.reset();
        return compressed;
    }
    state.pending->record.crc = encoder.crc();
    state.pending->record.compressed_size = encoder.compressed_size();
    state.pending->record.uncompressed_size = encoder.uncompressed_size();
    // Moved out before patching, so the entry is closed even if a patch fails. The record joins
    // `central` only after every patch has succeeded.
    auto pending = std::move(state.pending);
    auto& record = pending->record;

    std::vector<std::uint8_t> fields;
    put32(fields, record.crc);
    if (!state.options.force_zip64) {
        put32(fields, static_cast<std::uint32_t>(record.compressed_size));
        put32(fields, static_cast<std::uint32_t>(record.uncompressed_size));
    }
    // The CRC lies 14 bytes into the local header, after the signature (4) and five 16-bit fields
    // (10), with both sizes right behind it. Under forced ZIP64 only the CRC is replaced, so the
    // 0xFFFFFFFF markers stay and the real sizes go into the extra field.
    TRY_STATUS(state.sink->patch(record.offset + 14, fields));
    if (state.options.force_zip64) {
        std::vector<std::uint8_t> sizes;
        put64(sizes, record.uncompressed_size);
        put64(sizes, record.compressed_size);
        TRY_STATUS(state.sink->patch(record.offset + pending->zip64_extra_at, sizes));
    }
    state.central.push_back(std::move(record));
    return {};
}

Status Writer::add_compressed(CompressedEntry entry)
{
    auto& state = *m_state;
    TRY_STATUS(state.check_new_entry(entry.name));
    bool force = state.options.force_zip64;
    if (!force && (entry.size > max_classic_size || entry.data.size() > max_classic_size))
        return Error(large_file_error);
    CentralRecord record = state.new_record(entry.name, entry.method);
    // The CRC and size are taken from the entry as given; the data is not decompressed to compare
    // them. As they are known up front, the header is written complete and needs no patch.
    record.crc = entry.crc;
    record.compressed_size = entry.data.size();
    record.uncompressed_size = entry.size;
    std::size_t zip64_extra_at = 0;
    TRY_STATUS(state.sink->write(local_header(record, force, zip64_extra_at)));
    state.names.insert(record.name);
    TRY_STATUS(state.sink->write(entry.data));
    state.central.push_back(std::move(record));
    return {};
}

void Writer::release_compressor()
{
    // An open entry's encoder may be borrowing the context, so it is kept until the entry ends.
    // After a release, the next Zstandard entry creates a new one.
    if (m_state->pending)
        return;
    ZSTD_freeCCtx(m_state->zstd);
    m_state->zstd = nullptr;
}

// The context is reused across entries, while the encoder is replaced by each begin. `entry` holds
// a value only while an entry is open and collects its compressed bytes.
struct EntryCompressor::State {
    WriterOptions options;
    ZSTD_CCtx* zstd = nullptr;
    std::optional<CompressedEntry> entry;
    std::unique_ptr<Encoder> encoder;

    ~State() { ZSTD_freeCCtx(zstd); }
};

EntryCompressor::EntryCompressor(WriterOptions options) : m_state(std::make_unique<State>())
{
    m_state->options = options;
}
EntryCompressor::EntryCompressor(EntryCompressor&&) noexcept = default;
EntryCompressor& EntryCompressor::operator=(EntryCompressor&&) noexcept = default;
EntryCompressor::~EntryCompressor() = default;

Status EntryCompressor::begin(std::string_view name, EntryOptions options)
{
    auto& state = *m_state;
    if (state.entry)
        return Error("an entry is already open");
    if (options.method == Method::Zstandard && !state.zstd)
        state.zstd = ZSTD_createCCtx();
    state.encoder = std::make_unique<Encoder>();
    TRY_STATUS(state.encoder->start(options, state.zstd, state.options.force_zip64));
    // Opened only after the encoder has started, so a failed begin can simply be tried again. Name
    // length and duplicates are not checked here; Writer::add_compressed does that.
    state.entry.emplace();
    state.entry->name = std::string(name);
    state.entry->method = options.method;
    return {};
}

Status EntryCompressor::write(std::span<const std::uint8_t> data)
{
    auto& state = *m_state;
    if (!state.entry)
        return Error("no entry is open");
    MemoryOutput out(state.entry->data);
    auto done = state.encoder->write(data, out);
    if (!done.ok())
        state.entry.reset();
    return done;
}

Result<CompressedEntry> EntryCompressor::end()
{
    auto& state = *m_state;
    if (!state.entry)
        return Error("no entry is open");
    MemoryOutput out(state.entry->data);
    auto done = state.encoder->finish(out);
    // Moved out only after finish has appended its last bytes. The entry is closed whether or not
    // that worked, so the next begin is accepted either way.
    CompressedEntry entry = std::move(*state.entry);
    state.entry.reset();
    if (!done.ok())
        return done.error();
    entry.crc = state.encoder->crc();
    entry.size = state.encoder->uncompressed_size();
    return entry;
}

void EntryCompressor::release()
{
    ZSTD_freeCCtx(m_state->zstd);
    m_state->zstd = nullptr;
}

Status Writer::finish()
{
    auto& state = *m_state;
    if (state.finished)
        return Error("archive already finished");
    if (state.pending)
        TRY_STATUS(end_entry());
    // Set before anything is written: a failed finish cannot be repeated, and the destructor will
    // not append a second directory.
    state.finished = true;
    bool force = state.options.force_zip64;

    std::uint64_t directory_offset = state.sink->position();
    std::vector<std::uint8_t> directory;
    for (const auto& record : state.central) {
        // Without forced ZIP64 the sizes fit in 32 bits, as the encoder and add_compressed
        // enforce, so only the offset can need the extra field. It then holds 8 bytes rather than
        // the 24 for all three values.
        bool offset_too_far = record.offset >= max_classic_size;
        std::vector<std::uint8_t> extra;
        if (force) {
            put16(extra, zip64_extra_id);
            put16(extra, 24);
            put64(extra, record.uncompressed_size);
            put64(extra, record.compressed_size);
            put64(extra, record.offset);
        } else if (offset_too_far) {
            put16(extra, zip64_extra_id);
            put16(extra, 8);
            put64(extra, record.offset);
        }
        std::uint16_t needed = extra.empty() ? record.version_needed : std::max<std::uint16_t>(record.version_needed, 45);
        put32(directory, central_header_signature);
        put16(directory, made_by_unix | needed);
        put16(directory, needed);
        put16(directory, record.flags);
        put16(directory, record.method);
        put16(directory, dos_time_midnight);
        put16(directory, dos_date_1980_01_01);
        put32(directory, record.crc);
        put32(directory, force ? 0xFFFFFFFF : static_cast<std::uint32_t>(record.compressed_size));
        put32(directory, force ? 0xFFFFFFFF : static_cast<std::uint32_t>(record.uncompressed_size));
        put16(directory, static_cast<std::uint16_t>(record.name.size()));
        put16(directory, static_cast<std::uint16_t>(extra.size()));
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, record.attributes);
        put32(directory, force || offset_too_far ? 0xFFFFFFFF : static_cast<std::uint32_t>(record.offset));
        directory.insert(directory.end(), record.name.begin(), record.name.end());
        directory.insert(directory.end(), extra.begin(), extra.end());
        // Keep memory flat for archives with many entries.
        if (directory.size() >= output_chunk) {
            TRY_STATUS(state.sink->write(directory));
            directory.clear();
        }
    }
    TRY_STATUS(state.sink->write(directory));
    // Measured from sink positions, because the buffer may have been written out and cleared
    // several times.
    std::uint64_t directory_size = state.sink->position() - directory_offset;
    std::uint64_t count = state.central.size();

    // Each limit includes its marker value: 65534 entries still fit the classic record, while
    // 65535 equals 0xFFFF and so needs ZIP64.
    bool zip64 = force || count >= 0xFFFF || directory_size >= max_classic_size || directory_offset >= max_classic_size;
    std::vector<std::uint8_t> end;
    if (zip64) {
        // `end` is still empty, so the ZIP64 record will start at the current position; the
        // locator below passes this offset to readers.
        std::uint64_t record_offset = state.sink->position();
        put32(end, zip64_end_record_signature);
        // The stored size leaves out the signature and the size field itself, 4 + 8 = 12 bytes.
        // The fields that follow, up to the directory offset, add up to 44.
        put64(end, zip64_end_record_size - 12);
        put16(end, made_by_unix | 45);
        put16(end, 45);
        put32(end, 0);
        put32(end, 0);
        put64(end, count);
        put64(end, count);
        put64(end, directory_size);
        put64(end, directory_offset);
        put32(end, zip64_locator_signature);
        put32(end, 0);
        put64(end, record_offset);
        put32(end, 1);
    }
    // The classic record is written in every case. With 70000 entries it holds 0xFFFF, which sends
    // readers to the ZIP64 record for the true count; forcing ZIP64 puts the markers in even for
    // small archives.
    auto count16 = static_cast<std::uint16_t>(force ? 0xFFFF : std::min<std::uint64_t>(count, 0xFFFF));
    auto clamp32 = [&](std::uint64_t v) { return static_cast<std::uint32_t>(force ? max_classic_size : std::min(v, max_classic_size)); };
    put32(end, end_record_signature);
    put16(end, 0);
    put16(end, 0);
    put16(end, count16);
    put16(end, count16);
    put32(end, clamp32(directory_size));
    put32(end, clamp32(directory_offset));
    put16(end, 0); // no comment
    TRY_STATUS(state.sink->write(end));
    return state.sink->flush();
}

const WriterOptions& Writer::options() const
{
    return m_state->options;
}

// Moves the bytes out of a memory archive, so a second call does not return them again; a file
// archive gives an empty vector. Call finish() first, since an in-memory Writer does not write its
// directory on its own.
std::vector<std::uint8_t> Writer::take_bytes()
{
    return m_state->sink->take();
}

} // namespace vendelo::zip
