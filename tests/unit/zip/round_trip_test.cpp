/*
 * Writes archives with zip::Writer, in memory or to a file, and checks that zip::Reader gives back
 * the same names, attributes and bytes. One test crosses sample contents, methods and layouts
 * through build(), which runs a fill callback and then finishes the archive. The others cover
 * streaming, refused calls, size and count limits, an abandoned writer and reading from several
 * threads. An in-memory archive has to be finished before its bytes are taken, and a file writer
 * goes out of scope before its file is read.
 */
#include "zip/reader.h"
#include "zip/writer.h"
#include "zip_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace vendelo;
using namespace zip_test;

namespace {

struct Sample {
    const char* label;
    Bytes content;
};

// Sizes sit on and just past buffer edges, such as 128 KiB and 128 KiB + 1. Noise does not
// compress, so its compressed form is about as long and crosses those edges too; the repetitive
// sample gives a small input with a large output.
std::vector<Sample> samples()
{
    return {
        { "empty", {} },
        { "short text", bytes_of("hello, zip\n") },
        { "noise over several chunks", noise(200 * 1024 + 17) },
        { "exactly the held-back size", noise(128 * 1024, 3) },
        { "one byte more", noise(128 * 1024 + 1, 4) },
        { "repetitive, large ratio", repetitive(3 * 1024 * 1024 + 5) },
    };
}

struct MethodCase {
    const char* label;
    zip::EntryOptions options;
};

// The concurrent test picks from this table with i % 3, so it must keep at least three rows, and
// their order decides which content meets which method there.
const MethodCase methods[] = {
    { "stored", { zip::Method::Stored, 0 } },
    { "deflate 6", { zip::Method::Deflate, 6 } },
    { "zstd 12", { zip::Method::Zstandard, 12 } },
};

struct Layout {
    const char* label;
    bool to_file;
    bool force_zip64;
};

const Layout layouts[] = {
    { "memory", false, false },
    { "file", true, false },
    { "memory, ZIP64 forced", false, true },
    { "file, ZIP64 forced", true, true },
};

// Returns the finished archive's bytes whichever way it was written. It returns a value, so its
// checks are EXPECT, and a failed ASSERT inside fill leaves only fill: the archive is still
// finished and returned.
Bytes build(const Layout& layout, const ScratchDir& dir, const std::function<void(zip::Writer&)>& fill)
{
    zip::WriterOptions options { .force_zip64 = layout.force_zip64 };
    if (layout.to_file) {
        auto path = dir / "built.zip";
        {
            // The inner scope destroys the writer, and so closes the file, before read_file looks
            // at it. The same path serves every file layout and method, so creating must replace
            // the previous archive.
            auto writer = zip::Writer::create_file(path, options);
            EXPECT_TRUE(writer.ok());
            fill(*writer);
            auto finished = writer->finish();
            EXPECT_TRUE(finished.ok()) << finished.error().message();
        }
        return read_file(path);
    }
    auto writer = zip::Writer::in_memory(options);
    fill(writer);
    auto finished = writer.finish();
    EXPECT_TRUE(finished.ok()) << finished.error().message();
    return writer.take_bytes();
}

} // namespace

TEST(ZipRoundTrip, EveryMethodLayoutAndContentReadsBackExactly)
{
    ScratchDir dir;
    auto contents = samples();
    for (const auto& layout : layouts) {
        for (const auto& method : methods) {
            SCOPED_TRACE(std::string(layout.label) + ", " + method.label);
            Bytes archive = build(layout, dir, [&](zip::Writer& writer) {
                // Added without a slash but stored as "files/". It takes index 0, so sample i is
                // read back at i + 1.
                ASSERT_TRUE(writer.add_directory("files").ok());
                for (std::size_t i = 0; i < contents.size(); ++i) {
                    auto name = "files/" + std::to_string(i) + ".bin";
                    // Memory layouts pass each sample whole and file layouts stream it, so both
                    // ways of adding an entry are covered.
                    if (!layout.to_file) {
                        auto added = writer.add_bytes(name, contents[i].content, method.options);
                        ASSERT_TRUE(added.ok()) << added.error().message();
                        continue;
                    }
                    // Streamed in uneven pieces, crossing every internal buffer size.
                    ASSERT_TRUE(writer.begin_entry(name, method.options).ok());
                    std::span<const std::uint8_t> rest(contents[i].content);
                    // The noise of 204817 bytes goes out as four pieces of 40967 and a last one of
                    // 40949. The empty sample never enters the loop, which tests an entry that is
                    // begun and ended without a write.
                    while (!rest.empty()) {
                        auto piece = rest.first(std::min<std::size_t>(rest.size(), 40 * 1024 + 7));
                        ASSERT_TRUE(writer.write(piece).ok());
                        rest = rest.subspan(piece.size());
                    }
                    ASSERT_TRUE(writer.end_entry().ok());
                }
            });
            auto reader = zip::Reader::open_memory(std::span<const std::uint8_t>(archive));
            ASSERT_TRUE(reader.ok()) << reader.error().message();
            ASSERT_EQ(reader->entry_count(), contents.size() + 1);

            const auto& folder = reader->entry(0);
            EXPECT_EQ(folder.name, "files/");
            EXPECT_TRUE(folder.is_directory());
            EXPECT_EQ(folder.method, 0);
            // The upper 16 bits hold the Unix mode: 040755 is a folder with rwxr-xr-x, and 0100644
            // below is a regular file with rw-r--r--.
            EXPECT_EQ(folder.external_attributes >> 16, 040755u);

            for (std::size_t i = 0; i < contents.size(); ++i) {
                SCOPED_TRACE(contents[i].label);
                const auto& entry = reader->entry(i + 1);
                EXPECT_EQ(entry.name, "files/" + std::to_string(i) + ".bin");
                EXPECT_FALSE(entry.is_directory());
                EXPECT_EQ(entry.method, static_cast<std::uint16_t>(method.options.method));
                // Year field 0, month 1, day 1, the earliest date the DOS format can hold. With
                // the time at 0, entries do not depend on when the archive was written.
                EXPECT_EQ(entry.dos_date, 0x0021);
                EXPECT_EQ(entry.dos_time, 0);
                EXPECT_EQ(entry.external_attributes >> 16, 0100644u);
                EXPECT_EQ(entry.uncompressed_size, contents[i].content.size());
                auto data = reader->extract_to_memory(i + 1);
                ASSERT_TRUE(data.ok()) << data.error().message();
                EXPECT_TRUE(*data == contents[i].content);
            }
        }
    }
}

TEST(ZipRoundTrip, StreamingExtractionUsesBoundedChunks)
{
    auto content = repetitive(8 * 1024 * 1024);
    for (const auto& method : methods) {
        SCOPED_TRACE(method.label);
        auto writer = zip::Writer::in_memory();
        ASSERT_TRUE(writer.add_bytes("big", content, method.options).ok());
        ASSERT_TRUE(writer.finish().ok());
        auto archive = writer.take_bytes();
        auto reader = zip::Reader::open_memory(std::move(archive));
        ASSERT_TRUE(reader.ok());
        std::size_t largest = 0;
        Bytes joined;
        auto streamed = reader->extract(0, [&](std::span<const std::uint8_t> chunk) -> Status {
            largest = std::max(largest, chunk.size());
            // The chunk is only a view, so its bytes are copied out before the callback returns.
            joined.insert(joined.end(), chunk.begin(), chunk.end());
            return {};
        });
        ASSERT_TRUE(streamed.ok()) << streamed.error().message();
        // The limit holds for stored entries too, which must not be handed over as one 8 MiB span.
        EXPECT_LE(largest, 64u * 1024);
        EXPECT_TRUE(joined == content);
    }
}

TEST(ZipRoundTrip, SinkErrorStopsExtractionAndIsReturnedUnchanged)
{
    auto writer = zip::Writer::in_memory();
    // With chunks of at most 64 KiB, as the test above requires, 300 KiB needs at least five
    // calls, so a count of 1 shows that the first error stopped the rest.
    ASSERT_TRUE(writer.add_bytes("a", noise(300 * 1024), { zip::Method::Deflate, 6 }).ok());
    ASSERT_TRUE(writer.finish().ok());
    auto reader = zip::Reader::open_memory(writer.take_bytes());
    ASSERT_TRUE(reader.ok());
    int calls = 0;
    auto result = reader->extract(0, [&](std::span<const std::uint8_t>) -> Status {
        ++calls;
        return Error("disk full");
    });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "disk full");
    EXPECT_EQ(calls, 1);
}

TEST(ZipRoundTrip, StreamedEntriesAndFilesOnDisk)
{
    ScratchDir dir;
    auto source = noise(100 * 1024 + 3, 11);
    write_file(dir / "source.bin", source);
    auto path = dir / "out.zip";
    {
        auto writer = zip::Writer::create_file(path);
        ASSERT_TRUE(writer.ok());
        ASSERT_TRUE(writer->add_file("from-disk.bin", dir / "source.bin", { zip::Method::Zstandard, 12 }).ok());
        ASSERT_TRUE(writer->begin_entry("streamed.txt", { zip::Method::Deflate, 6 }).ok());
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(writer->write(bytes_of("line " + std::to_string(i) + "\n")).ok());
        ASSERT_TRUE(writer->end_entry().ok());
        ASSERT_TRUE(writer->finish().ok());
    }
    auto reader = zip::Reader::open_file(path);
    ASSERT_TRUE(reader.ok()) << reader.error().message();
    ASSERT_EQ(reader->entry_count(), 2u);
    // Names are matched with their exact case, and the index follows the order of adding.
    EXPECT_EQ(reader->find("streamed.txt"), std::optional<std::size_t>(1));
    EXPECT_EQ(reader->find("STREAMED.TXT"), std::nullopt);

    ASSERT_TRUE(reader->extract_to_file(0, dir / "copy.bin").ok());
    EXPECT_TRUE(read_file(dir / "copy.bin") == source);
    auto text = reader->extract_to_memory(1);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(std::string(text->begin(), text->end()).substr(0, 14), "line 0\nline 1\n");
}

TEST(ZipWriter, RefusesWhatWouldCorruptTheArchive)
{
    ScratchDir dir;
    auto writer = zip::Writer::in_memory();
    ASSERT_TRUE(writer.add_directory("data").ok());
    // "data" was stored as "data/", so the two spellings are the same entry.
    auto again = writer.add_directory("data/");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message(), "duplicate entry name: data/");

    ASSERT_TRUE(writer.add_bytes("x", bytes_of("1"), {}).ok());
    auto duplicate = writer.add_bytes("x", bytes_of("2"), {});
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.error().message(), "duplicate entry name: x");

    // A ZIP header keeps the name length in 16 bits, so 65535 bytes is the most it can state.
    auto long_name = writer.add_bytes(std::string(70000, 'n'), bytes_of(""), {});
    ASSERT_FALSE(long_name.ok());
    EXPECT_EQ(long_name.error().message(), "entry name too long");

    auto missing = writer.add_file("gone", dir / "does-not-exist", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "No such file or directory");

    EXPECT_EQ(writer.write(bytes_of("x")).error().message(), "no entry is open");
    ASSERT_TRUE(writer.begin_entry("open", {}).ok());
    EXPECT_EQ(writer.begin_entry("second", {}).error().message(), "an entry is already open");
    ASSERT_TRUE(writer.finish().ok()); // ends the open entry
    EXPECT_EQ(writer.add_bytes("late", bytes_of(""), {}).error().message(), "archive already finished");

    auto reader = zip::Reader::open_memory(writer.take_bytes());
    ASSERT_TRUE(reader.ok());
    // Only "data/", "x" and "open" remain: the refused calls, including the file that could not be
    // read, left no entry behind.
    ASSERT_EQ(reader->entry_count(), 3u);
    EXPECT_EQ(reader->entry(2).name, "open");

    auto cannot = zip::Writer::create_file(dir / "no-such-folder" / "a.zip");
    ASSERT_FALSE(cannot.ok());
    EXPECT_EQ(cannot.error().message(), "cannot create " + (dir / "no-such-folder" / "a.zip").string());
}

TEST(ZipWriter, NonAsciiNamesAreMarkedUtf8)
{
    auto writer = zip::Writer::in_memory();
    ASSERT_TRUE(writer.add_bytes("plain.txt", bytes_of("a"), {}).ok());
    // A hex escape runs on as long as hex digits follow, so a letter from a to f right after \xA9
    // would change the byte. Here the dot ends it.
    ASSERT_TRUE(writer.add_bytes("caf\xC3\xA9.txt", bytes_of("b"), {}).ok());
    ASSERT_TRUE(writer.finish().ok());
    auto reader = zip::Reader::open_memory(writer.take_bytes());
    ASSERT_TRUE(reader.ok());
    // Bit 11 of the flags marks a UTF-8 name; a plain ASCII name leaves it clear.
    EXPECT_EQ(reader->entry(0).flags & 0x0800, 0);
    EXPECT_EQ(reader->entry(1).flags & 0x0800, 0x0800);
    EXPECT_EQ(reader->entry(1).name, "caf\xC3\xA9.txt");
}

// Sizes stay 32-bit: an entry past 4,294,967,295 bytes must fail rather than
// write a header that lies. Zeros through Zstandard level 1 keep this quick.
TEST(ZipWriter, EntryOverFourGibibytesFailsWithTheLargeFileText)
{
    auto writer = zip::Writer::in_memory();
    ASSERT_TRUE(writer.add_bytes("before", bytes_of("kept"), {}).ok());
    ASSERT_TRUE(writer.begin_entry("huge", { zip::Method::Zstandard, 1 }).ok());
    Bytes zeros(64 * 1024 * 1024, 0);
    std::uint64_t written = 0;
    // Runs 63 times, to 4,227,858,432 bytes: a 64th block would make 4,294,967,296, one too many.
    // The remaining 67,108,863 bytes then reach the limit exactly.
    while (written + zeros.size() <= 0xFFFFFFFFull) {
        ASSERT_TRUE(writer.write(zeros).ok());
        written += zeros.size();
    }
    // Exactly 4,294,967,295 is still allowed.
    Bytes rest(static_cast<std::size_t>(0xFFFFFFFFull - written), 0);
    ASSERT_TRUE(writer.write(rest).ok());
    auto over = writer.write(bytes_of("!"));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().message(), "Large file option has not been set");
    // The refused byte costs only its own entry: finishing still works, "huge" is dropped and
    // "before" stays readable.
    ASSERT_TRUE(writer.finish().ok());
    auto reader = zip::Reader::open_memory(writer.take_bytes());
    ASSERT_TRUE(reader.ok()) << reader.error().message();
    ASSERT_EQ(reader->entry_count(), 1u);
    EXPECT_EQ(reader->entry(0).name, "before");
}

TEST(ZipWriter, UnfinishedFileArchiveIsClosedAsFarAsItGot)
{
    ScratchDir dir;
    auto path = dir / "partial.zip";
    {
        auto writer = zip::Writer::create_file(path);
        ASSERT_TRUE(writer.ok());
        ASSERT_TRUE(writer->add_bytes("files/a.txt", bytes_of("a"), { zip::Method::Zstandard, 12 }).ok());
        // Left open on purpose when the scope ends without finish(). The destructor must complete
        // the archive with the whole entry and drop this half-written one, whereas an explicit
        // finish() keeps an open entry.
        ASSERT_TRUE(writer->begin_entry("files/b.txt", { zip::Method::Zstandard, 12 }).ok());
        ASSERT_TRUE(writer->write(bytes_of("half")).ok());
    }
    auto reader = zip::Reader::open_file(path);
    ASSERT_TRUE(reader.ok()) << reader.error().message();
    ASSERT_EQ(reader->entry_count(), 1u);
    EXPECT_EQ(reader->entry(0).name, "files/a.txt");
    EXPECT_TRUE(reader->extract_to_memory(0).ok());
}

TEST(ZipZip64, MoreThan65535EntriesGetZip64EndRecords)
{
    constexpr std::size_t count = 70000;
    auto writer = zip::Writer::in_memory();
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_TRUE(writer.add_bytes(numbered("e", i), bytes_of(std::to_string(i)), { zip::Method::Stored, 0 }).ok());
    ASSERT_TRUE(writer.finish().ok());
    auto archive = writer.take_bytes();
    // Classic record saturated, locator right before it.
    std::size_t end = archive.size() - 22;
    // The 16-bit count cannot hold 70000, so it carries 0xFFFF, which sends readers to the ZIP64
    // record for the real count.
    EXPECT_EQ(archive[end + 10] | (archive[end + 11] << 8), 0xFFFF);
    // The ZIP64 locator is 20 bytes long, so its signature starts 20 bytes before the end record.
    EXPECT_EQ(archive[end - 20], 'P');
    EXPECT_EQ(archive[end - 19], 'K');
    EXPECT_EQ(archive[end - 18], 6);
    EXPECT_EQ(archive[end - 17], 7);

    auto reader = zip::Reader::open_memory(std::move(archive));
    ASSERT_TRUE(reader.ok()) << reader.error().message();
    ASSERT_EQ(reader->entry_count(), count);
    auto last = reader->extract_to_memory(count - 1);
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(std::string(last->begin(), last->end()), std::to_string(count - 1));
}

TEST(ZipReader, ConcurrentExtractionByIndexFromOneReader)
{
    ScratchDir dir;
    auto path = dir / "many.zip";
    std::vector<Bytes> contents;
    {
        auto writer = zip::Writer::create_file(path);
        ASSERT_TRUE(writer.ok());
        for (int i = 0; i < 160; ++i) {
            // Every third content is noise, which lines up with the stored method; deflate and
            // Zstandard get repetitive text. Sizes change with i, so data returned for the wrong
            // index does not compare equal.
            contents.push_back(i % 3 == 0 ? noise(70 * 1024 + i, i) : repetitive(40 * 1024 + i * 13));
            zip::EntryOptions options = methods[i % 3].options;
            ASSERT_TRUE(writer->add_bytes(numbered("f", i), contents.back(), options).ok());
        }
        ASSERT_TRUE(writer->finish().ok());
    }
    auto reader = zip::Reader::open_file(path);
    ASSERT_TRUE(reader.ok());
    std::atomic<std::size_t> next { 0 };
    std::atomic<int> failures { 0 };
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&] {
            for (;;) {
                // Hands each index to exactly one thread. Each of the eight workers draws one
                // index past the end before it stops, so the counter finishes at 168.
                std::size_t index = next.fetch_add(1);
                if (index >= reader->entry_count())
                    return;
                auto data = reader->extract_to_memory(index);
                // Checks ok() first, as a failed result has no data to compare. Workers only read
                // contents and count failures; the test thread does the asserting.
                if (!data.ok() || *data != contents[index])
                    failures.fetch_add(1);
            }
        });
    }
    // Joining comes before the count is read, and before the locals that the workers hold by
    // reference are destroyed.
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
}
