// Damaged and hostile archives: each must fail with a clear text, never crash
// or read outside the file.
#include "zip/reader.h"
#include "zip/writer.h"
#include "support/overlapping_zip.h"
#include "zip_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace vendelo;
using namespace zip_test;

namespace {

// One deflate entry then one stored entry; offsets of the fields we break.
struct Fixture {
    // Starts as a valid two-entry archive; each case edits these bytes in place. Edits that keep
    // the length leave the offsets below usable, while an edit that changes the length must use
    // them before they go stale.
    Bytes bytes;
    std::size_t central = 0; // first central header
    std::size_t end = 0;     // end record
    std::size_t second_local = 0;
};

// Writes the low byte first, as ZIP fields are little-endian: 5000 (0x1388) becomes 88 13. There
// is no bounds check, so the caller must keep at + 1 inside the buffer.
void set16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void set32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const Bytes& b, std::size_t at)
{
    // Bytes promote to int, so only the top one needs the cast: a value of 0x80 or more shifted by
    // 24 would otherwise reach the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Builds the undamaged archive and reads its offsets back from the archive itself, so they follow
// whatever size the first entry compresses to. The checks are EXPECT because ASSERT can only be
// used in functions returning void.
Fixture fixture(zip::Method first = zip::Method::Deflate)
{
    auto writer = zip::Writer::in_memory();
    EXPECT_TRUE(writer.add_bytes("first.txt", repetitive(100 * 1024), { first, first == zip::Method::Zstandard ? 12 : 6 }).ok());
    EXPECT_TRUE(writer.add_bytes("second.txt", bytes_of("second"), { zip::Method::Stored, 0 }).ok());
    EXPECT_TRUE(writer.finish().ok());
    Fixture f;
    f.bytes = writer.take_bytes();
    // The end record is 22 bytes when the archive has no comment, so it starts 22 bytes before the
    // end. Its field at 16 holds the central directory's offset.
    f.end = f.bytes.size() - 22;
    f.central = get32(f.bytes, f.end + 16);
    // Steps over the first central header (46 fixed bytes plus the 9 of "first.txt") to the second
    // one, whose field at 42 is its local header offset. Renaming the first entry or giving it a
    // central extra field would break this sum and the same sum in the cases below.
    f.second_local = get32(f.bytes, f.central + 46 + 9 + 42);
    return f;
}

struct OpenCase {
    const char* label;
    // Gets a fresh fixture to alter, so no case sees another's damage.
    std::function<void(Fixture&)> damage;
    const char* message;
};

// A case whose archive still opens; the damage must show only when the entry at index is
// extracted. The method is that of the first entry, as the second is stored whatever the case.
struct ExtractCase {
    const char* label;
    zip::Method method;
    std::function<void(Fixture&)> damage;
    std::size_t index;
    std::string message;
};

} // namespace

TEST(ZipMalformed, ArchivesThatCannotBeOpened)
{
    // Each edit breaks one rule and leaves the checks before it satisfied, so the exact text shows
    // which check fired. The two headers take 46 + 9 and 46 + 10 bytes, 111 in all. A stated size
    // of 100 has room for two bare 46-byte headers but not for their names, so it reads as
    // truncated, while 5000 entries could never fit in 111 bytes.
    const OpenCase cases[] = {
        { "empty file", [](Fixture& f) { f.bytes.clear(); }, "invalid zip archive: end of central directory not found" },
        { "plain text", [](Fixture& f) { f.bytes = bytes_of("this is not an archive at all, just some text"); }, "invalid zip archive: end of central directory not found" },
        { "cut inside the end record", [](Fixture& f) { f.bytes.erase(f.bytes.end() - 5, f.bytes.end()); }, "invalid zip archive: end of central directory not found" },
        { "cut inside the central directory",
            [](Fixture& f) {
                // Saves the end record before the resize drops it, then puts it back after the
                // first 20 directory bytes. The record is found, but still describes the full
                // directory at its old offset.
                Bytes end(f.bytes.begin() + static_cast<long>(f.end), f.bytes.end());
                f.bytes.resize(f.central + 20);
                f.bytes.insert(f.bytes.end(), end.begin(), end.end());
            },
            "invalid zip archive: central directory out of bounds" },
        { "directory offset past the end", [](Fixture& f) { set32(f.bytes, f.end + 16, 0x7FFFFFF0); }, "invalid zip archive: central directory out of bounds" },
        { "directory size larger than the file", [](Fixture& f) { set32(f.bytes, f.end + 12, 0xFFFFFF00); }, "invalid zip archive: central directory out of bounds" },
        { "entry count larger than the directory holds", [](Fixture& f) { set16(f.bytes, f.end + 8, 5000); set16(f.bytes, f.end + 10, 5000); }, "invalid zip archive: entry count exceeds central directory size" },
        { "directory size smaller than its headers", [](Fixture& f) { set32(f.bytes, f.end + 12, 100); }, "invalid zip archive: truncated central directory" },
        { "disk numbers disagree", [](Fixture& f) { set16(f.bytes, f.end + 8, 1); }, "invalid zip archive: multi-disk archives are not supported" },
        { "bad central signature", [](Fixture& f) { f.bytes[f.central] = 'X'; }, "invalid zip archive: bad central directory header signature" },
        { "name length runs past the directory", [](Fixture& f) { set16(f.bytes, f.central + 28, 0xFFF0); }, "invalid zip archive: truncated central directory" },
        { "extra length runs past the directory", [](Fixture& f) { set16(f.bytes, f.central + 30, 0x8000); }, "invalid zip archive: truncated central directory" },
        { "local offset past the directory", [](Fixture& f) { set32(f.bytes, f.central + 42, 0x00FFFFFF); }, "invalid zip archive: entry out of bounds: first.txt" },
        { "compressed size larger than the file", [](Fixture& f) { set32(f.bytes, f.central + 20, 0x0FFFFFFF); }, "invalid zip archive: entry out of bounds: first.txt" },
        { "ZIP64 marker with a short extra field",
            [](Fixture& f) {
                // Claim a ZIP64 size and supply a 4-byte ZIP64 field in place of the name's tail.
                set32(f.bytes, f.central + 20, 0xFFFFFFFF);
                // A name of 1 byte and an extra field of 8 fill the same 9 bytes as "first.txt",
                // so the next header stays where it was. The name is now "f", and the extra field
                // starts at 46 + 1 = 47.
                set16(f.bytes, f.central + 28, 1);
                set16(f.bytes, f.central + 30, 8);
                set16(f.bytes, f.central + 47, 0x0001);
                // The field states 4 bytes of content, which fits the 8-byte extra area after its
                // 4-byte head, but a ZIP64 size takes 8 bytes.
                set16(f.bytes, f.central + 49, 4);
            },
            "invalid zip archive: short ZIP64 extra field in entry f" },
        { "second entry placed on the first's header", [](Fixture& f) { set32(f.bytes, f.central + 46 + 9 + 42, 0); }, "invalid zip archive: overlapping entries: first.txt and second.txt" },
        { "first entry's data declared into the second's header",
            [](Fixture& f) { set32(f.bytes, f.central + 20, static_cast<std::uint32_t>(f.second_local - 30 - 9 + 1)); },
            "invalid zip archive: overlapping entries: first.txt and second.txt" },
        { "second entry's header placed inside the first's data",
            [](Fixture& f) { set32(f.bytes, f.central + 46 + 9 + 42, static_cast<std::uint32_t>(f.second_local - 8)); },
            "invalid zip archive: overlapping entries: first.txt and second.txt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto f = fixture();
        c.damage(f);
        // The span does not own the bytes; f is declared before the reader and so outlives it.
        auto reader = zip::Reader::open_memory(std::span<const std::uint8_t>(f.bytes));
        // Must be an ASSERT, as the next line asks for an error that a successful open would not
        // have. It ends the whole test, so cases after a failing one do not run.
        ASSERT_FALSE(reader.ok());
        EXPECT_EQ(reader.error().message(), c.message);
    }
}

// 200 names for one stream: a small file that would extract to 200 times its data.
TEST(ZipMalformed, EntriesSharingOneStreamAreRefused)
{
    auto bomb = test::overlapping_zip(200, 1024 * 1024);
    // Checks the premise: under 64 KiB of archive stands for 200 entries of 1 MiB each, about 200
    // MiB once extracted.
    ASSERT_LT(bomb.size(), 64u * 1024);
    auto reader = zip::Reader::open_memory(std::span<const std::uint8_t>(bomb));
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(reader.error().message(), "invalid zip archive: overlapping entries: b000.bin and b001.bin");
}

TEST(ZipMalformed, EntriesThatFailWhenRead)
{
    // The first local header sits at offset 0, so its data starts at 39. The garbage cases capture
    // this lambda by reference, so it has to stay in scope as long as the table.
    auto first_data = [](const Fixture&) { return std::size_t(30 + 9); }; // header plus "first.txt"
    // Offsets from f.central change what the directory states; small fixed ones change the first
    // local header. For example, a local extra length of 8 moves the data start 8 bytes on while
    // the compressed size stays, so the data would end inside the second entry. Garbage of 0xFF
    // bytes selects deflate's reserved block type, and zeros wipe out the Zstandard frame's magic
    // number.
    const ExtractCase cases[] = {
        { "bad local signature", zip::Method::Deflate, [](Fixture& f) { f.bytes[0] = 'X'; }, 0, "invalid local header: first.txt" },
        { "local name length pushes data past the directory", zip::Method::Deflate, [](Fixture& f) { set16(f.bytes, 26, 0xFFFF); }, 0, "entry data out of bounds: first.txt" },
        { "local extra length pushes data into the next entry", zip::Method::Deflate, [](Fixture& f) { set16(f.bytes, 28, 8); }, 0, "entry data overlaps the next entry: first.txt" },
        { "encrypted flag", zip::Method::Deflate, [](Fixture& f) { f.bytes[f.central + 8] |= 1; }, 0, "encrypted entries are not supported: first.txt" },
        { "unknown method", zip::Method::Deflate, [](Fixture& f) { set16(f.bytes, f.central + 10, 14); }, 0, "unsupported compression method 14: first.txt" },
        { "stored sizes disagree", zip::Method::Deflate, [](Fixture& f) { set32(f.bytes, f.central + 46 + 9 + 24, 5); }, 1, "size mismatch: second.txt" },
        { "CRC-32 wrong", zip::Method::Deflate, [](Fixture& f) { f.bytes[f.central + 16] ^= 0xFF; }, 0, "CRC-32 mismatch: first.txt" },
        { "stored data changed", zip::Method::Deflate, [](Fixture& f) { f.bytes[f.second_local + 30 + 10] ^= 1; }, 1, "CRC-32 mismatch: second.txt" },
        { "declared size smaller than the data", zip::Method::Deflate, [](Fixture& f) { set32(f.bytes, f.central + 24, 1000); }, 0, "size mismatch: first.txt" },
        { "declared size larger than the data", zip::Method::Deflate, [](Fixture& f) { set32(f.bytes, f.central + 24, 200 * 1024); }, 0, "size mismatch: first.txt" },
        { "deflate stream cut short", zip::Method::Deflate, [](Fixture& f) { set32(f.bytes, f.central + 20, 20); }, 0, "truncated entry data: first.txt" },
        { "deflate garbage", zip::Method::Deflate, [&](Fixture& f) { std::memset(&f.bytes[first_data(f)], 0xFF, 16); }, 0, "invalid deflate data: first.txt" },
        { "zstd frame cut short", zip::Method::Zstandard, [](Fixture& f) { set32(f.bytes, f.central + 20, 40); }, 0, "truncated entry data: first.txt" },
        { "zstd garbage", zip::Method::Zstandard, [&](Fixture& f) { std::memset(&f.bytes[first_data(f)], 0x00, 8); }, 0, "invalid Zstandard data: first.txt" },
        { "zstd empty data", zip::Method::Zstandard, [](Fixture& f) { set32(f.bytes, f.central + 20, 0); }, 0, "truncated entry data: first.txt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto f = fixture(c.method);
        c.damage(f);
        auto reader = zip::Reader::open_memory(std::span<const std::uint8_t>(f.bytes));
        // Opening has to succeed here: a case refused already at this point belongs in the table
        // of archives that cannot be opened.
        ASSERT_TRUE(reader.ok()) << reader.error().message();
        auto data = reader->extract_to_memory(c.index);
        ASSERT_FALSE(data.ok());
        EXPECT_EQ(data.error().message(), c.message);
    }
}

// A folder marked deflate or Zstandard with no data at all reads as empty.
TEST(ZipMalformed, EmptyCompressedEntryWithoutDataReadsAsEmpty)
{
    for (auto method : { zip::Method::Deflate, zip::Method::Zstandard }) {
        auto writer = zip::Writer::in_memory();
        ASSERT_TRUE(writer.add_directory("dir").ok());
        ASSERT_TRUE(writer.finish().ok());
        auto bytes = writer.take_bytes();
        auto end = bytes.size() - 22;
        auto central = get32(bytes, end + 16);
        // Only the central header is changed. Zero bytes are neither a complete deflate stream nor
        // a Zstandard frame, so the reader must accept them on the strength of the declared size
        // of 0. The "zstd empty data" case above, with a nonzero declared size, must fail instead.
        set16(bytes, central + 10, static_cast<std::uint16_t>(method));
        auto reader = zip::Reader::open_memory(std::span<const std::uint8_t>(bytes));
        ASSERT_TRUE(reader.ok());
        auto data = reader->extract_to_memory(0);
        ASSERT_TRUE(data.ok()) << data.error().message();
        EXPECT_TRUE(data->empty());
    }
}

TEST(ZipMalformed, OpenEntryChecksWithoutReadingData)
{
    auto f = fixture();
    // Damages only the first entry, so the second must still open from the same reader. Index 2
    // equals the entry count and is the first one out of range.
    set16(f.bytes, f.central + 10, 99);
    auto reader = zip::Reader::open_memory(std::span<const std::uint8_t>(f.bytes));
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->open_entry(0).error().message(), "unsupported compression method 99: first.txt");
    EXPECT_TRUE(reader->open_entry(1).ok());
    EXPECT_EQ(reader->open_entry(2).error().message(), "no entry at index 2");
}

TEST(ZipMalformed, MemoryCapIsCheckedBeforeReading)
{
    auto f = fixture();
    auto reader = zip::Reader::open_memory(std::span<const std::uint8_t>(f.bytes));
    ASSERT_TRUE(reader.ok());
    auto capped = reader->extract_to_memory(0, 1024);
    ASSERT_FALSE(capped.ok());
    EXPECT_EQ(capped.error().message(), "entry too large: first.txt");
    // A cap equal to the entry's size is allowed. The refusal above also leaves the reader usable.
    EXPECT_TRUE(reader->extract_to_memory(0, 100 * 1024).ok());
}

TEST(ZipMalformed, MissingFileAndUnwritableTarget)
{
    ScratchDir dir;
    auto missing = zip::Reader::open_file(dir / "absent.zip");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "cannot open " + (dir / "absent.zip").string());
    ASSERT_FALSE(missing.error().causes().empty());
    // The system's own text is kept as a cause under the message that names the path.
    EXPECT_EQ(missing.error().causes().front(), "No such file or directory");

    // On Linux a folder can be opened for reading like a file, so a successful system open is not
    // enough to accept the path.
    auto folder = zip::Reader::open_file(dir.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().message(), "cannot open " + dir.path().string());

    auto f = fixture();
    write_file(dir / "good.zip", f.bytes);
    auto reader = zip::Reader::open_file(dir / "good.zip");
    ASSERT_TRUE(reader.ok());
    // Missing parent folders are not created for the target, and the error is the bare system text
    // without the path.
    auto written = reader->extract_to_file(0, dir / "no-folder" / "x.txt");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message(), "No such file or directory");
}

// An archive whose file shrank after opening fails cleanly on read.
TEST(ZipMalformed, FileTruncatedAfterOpening)
{
    ScratchDir dir;
    auto f = fixture();
    write_file(dir / "shrinks.zip", f.bytes);
    auto reader = zip::Reader::open_file(dir / "shrinks.zip");
    ASSERT_TRUE(reader.ok());
    // Cuts the file through its path while the reader is open. Deflate shrinks data at most about
    // 1032 times, so the first entry's 102400 bytes still take about 100 bytes after its 39 bytes
    // of header and name. The second entry therefore lies wholly past byte 100.
    std::filesystem::resize_file(dir / "shrinks.zip", 100);
    auto data = reader->extract_to_memory(1);
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().message(), "cannot read entry: second.txt");
}

// A header that understates the size must not get more than it states to the writer,
// not merely fail at the end: a bomb would fill the disk before that.
TEST(ZipMalformed, DataPastTheDeclaredSizeNeverReachesTheSink)
{
    const std::size_t actual = 100 * 1024;
    for (auto method : { zip::Method::Deflate, zip::Method::Zstandard }) {
        // Tries an excess that shows early and one of a single byte, 102399 against 102400, which
        // shows only at the very end of the data.
        for (std::uint32_t declared : { std::uint32_t(1000), std::uint32_t(actual - 1) }) {
            SCOPED_TRACE(std::to_string(static_cast<int>(method)) + " declared " + std::to_string(declared));
            auto f = fixture(method);
            set32(f.bytes, f.central + 24, declared);
            auto reader = zip::Reader::open_memory(std::span<const std::uint8_t>(f.bytes));
            ASSERT_TRUE(reader.ok());
            std::uint64_t received = 0;
            // Counts what arrives and always reports success, so the failure checked below can
            // only come from the reader.
            auto status = reader->extract(0, [&](std::span<const std::uint8_t> chunk) -> Status {
                received += chunk.size();
                return {};
            });
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error().message(), "size mismatch: first.txt");
            // Less than the declared size is fine, as the reader may stop before handing over a
            // chunk that would go past it.
            EXPECT_LE(received, declared);
        }
    }
}
