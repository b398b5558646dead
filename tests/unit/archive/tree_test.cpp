// Packing a folder on several threads: the archive is the very one that
// streaming each file in turn writes (for every method, small and large files,
// empty files and folders, windows small enough to make the writer wait), and
// failures give the same texts and leave the same entries.
#include "archive/entry_pipeline.h"
#include "archive/zip_tree.h"
#include "archive_fixture.h"
#include "support/file_size_limit.h"
#include "zip/reader.h"
#include "zip/writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

namespace vendelo::archive {
namespace {

using namespace archive_test;

// Pieces joined (GCC 12 warns falsely on "x" + std::to_string(n)).
std::string join(std::initializer_list<std::string> pieces)
{
    std::string out;
    for (const auto& piece : pieces)
        out += piece;
    return out;
}

// Text and noise, so compressors have work of both kinds.
std::string content(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        if (random() % 3 == 0) {
            for (int i = 0; i < 512 && out.size() < size; ++i)
                out += static_cast<char>(random());
        } else {
            out += join({ "level asset ", std::to_string(random() % 1000), random() % 9 == 0 ? "\n" : " " });
        }
    }
    out.resize(size);
    return out;
}

// Many small files (some past the size a Zstandard entry is staged within),
// empty files and folders, one file of a few MiB and one past the size that is
// streamed on the writer's thread.
void make_tree(const fs::path& top)
{
    fs::create_directories(top / "empty");
    fs::create_directories(top / "a/b/c");
    for (unsigned i = 0; i < 150; ++i) {
        std::size_t size = i % 17 == 0 ? 0 : i % 10 == 0 ? 128 * 1024 + (i * 7919u) % (64 * 1024)
                                                         : (i * 7919u) % (32 * 1024);
        write_file(top / join({ "d", std::to_string(i % 6) }) / join({ "f", std::to_string(i), ".dat" }), content(size, i));
    }
    write_file(top / "a/b/mid.bin", content(1 << 20, 1000));
    write_file(top / "a/b/c/large.bin", content((4 << 20) + 12345, 1001));
}

struct Packed {
    Status status;
    Bytes bytes;
    std::uint64_t total = 0;
};

Packed pack_tree(const fs::path& top, zip::EntryOptions options, unsigned threads, zip::WriterOptions writer_options = {},
    unsigned small_file_threads = 0)
{
    auto writer = zip::Writer::in_memory(writer_options);
    Packed packed;
    TreeOptions tree;
    tree.file_options = options;
    tree.block_size = 8192;
    tree.threads = threads;
    tree.small_file_threads = small_file_threads;
    tree.on_file_size = [&packed](std::uint64_t size) { packed.total += size; };
    packed.status = add_tree_to_zip(writer, top, "files", tree);
    if (packed.status.ok() && writer.finish().ok())
        packed.bytes = writer.take_bytes();
    return packed;
}

TEST(ParallelPacking, WritesTheSameBytesAsStreamingEachFile)
{
    Scratch scratch;
    make_tree(scratch / "tree");
    struct Case {
        const char* what;
        zip::EntryOptions options;
        unsigned threads;
        zip::WriterOptions writer = {};
        unsigned small_file_threads = 0;
    };
    const Case cases[] = {
        { "zstd 12 with part workers, as packages", { zip::Method::Zstandard, 12, 2 }, 3, {}, 2 },
        { "zstd without part workers", { zip::Method::Zstandard, 3, 0 }, 2 },
        { "deflate 6, as packs and .vdbox", { zip::Method::Deflate, 6 }, 2 },
        { "stored on one worker", { zip::Method::Stored, 0 }, 1 },
        { "ZIP64 forced", { zip::Method::Deflate, 1 }, 3, { true } },
    };
    Bytes package;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto streamed = pack_tree(scratch / "tree", c.options, 0, c.writer);
        auto parallel = pack_tree(scratch / "tree", c.options, c.threads, c.writer, c.small_file_threads);
        ASSERT_TRUE(streamed.status.ok()) << streamed.status.error().full_text();
        ASSERT_TRUE(parallel.status.ok()) << parallel.status.error().full_text();
        EXPECT_EQ(parallel.total, streamed.total);
        ASSERT_EQ(parallel.bytes.size(), streamed.bytes.size());
        EXPECT_TRUE(parallel.bytes == streamed.bytes);
        if (package.empty())
            package = std::move(parallel.bytes);
    }
    // The tree reads back, so equal archives are not equally broken ones.
    auto reader = zip::Reader::open_memory(package);
    ASSERT_TRUE(reader.ok()) << reader.error().full_text();
    auto index = reader->find("files/a/b/c/large.bin");
    ASSERT_TRUE(index);
    auto large = reader->extract_to_memory(*index);
    ASSERT_TRUE(large.ok());
    EXPECT_TRUE(std::string(large->begin(), large->end()) == content((4 << 20) + 12345, 1001));
}

// Windows of a few entries and bytes make the writer wait on the workers and
// send mid-sized files the streamed way between parallel ones.
TEST(ParallelPacking, NarrowWindowsKeepTheOrderAndTheBytes)
{
    Scratch scratch;
    make_tree(scratch / "tree");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(scratch / "tree"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    const zip::EntryOptions zstd { zip::Method::Zstandard, 9, 2 };
    auto name_of = [&](const fs::path& path) { return path.lexically_relative(scratch / "tree").generic_string(); };

    auto reference = zip::Writer::in_memory();
    std::vector<std::uint8_t> buffer(8192);
    for (const auto& path : files) {
        auto status = fs::is_directory(path) ? reference.add_directory(name_of(path))
                                             : stream_file_entry(reference, name_of(path), path, zstd, buffer, {});
        ASSERT_TRUE(status.ok()) << status.error().full_text();
    }
    ASSERT_TRUE(reference.finish().ok());
    Bytes expected = reference.take_bytes();

    struct Case {
        std::uint64_t window_bytes;
        std::size_t window_entries;
        std::uint64_t streamed_above;
        unsigned small_threads;
    };
    for (const auto& c : { Case { 64 * 1024, 2, 150 * 1024, 0 }, Case { 1, 1, 4 << 20, 2 }, Case { 8 << 20, 3, 0, 0 },
             Case { 8 << 20, 64, 4 << 20, 3 } }) {
        SCOPED_TRACE(join({ std::to_string(c.window_bytes), " bytes, ", std::to_string(c.window_entries), " entries" }));
        auto writer = zip::Writer::in_memory();
        {
            EntryPipeline pipeline(writer,
                { 3, c.small_threads, 128 * 1024, zstd, 8192, c.window_bytes, c.window_entries, c.streamed_above, {} });
            for (const auto& path : files) {
                auto status = fs::is_directory(path) ? pipeline.add_directory(name_of(path) + "/")
                                                     : pipeline.add_file(name_of(path), path, fs::file_size(path));
                ASSERT_TRUE(status.ok()) << status.error().full_text();
            }
            ASSERT_TRUE(pipeline.finish().ok());
        }
        ASSERT_TRUE(writer.finish().ok());
        EXPECT_TRUE(writer.take_bytes() == expected);
    }
}

// The window's two bounds each hold alone: with room for thousands of entries, the bytes
// given but not yet written stop the caller, and the other way round. The files take the
// workers long enough that a caller not held back would get far ahead of them.
TEST(ParallelPacking, EachBoundOfTheWindowHoldsOnItsOwn)
{
    Scratch scratch;
    write_file(scratch / "slow.bin", content(512 * 1024, 7));
    constexpr std::uint64_t listed = 1024;
    constexpr int files = 16;
    struct Case {
        const char* what;
        std::uint64_t window_bytes;
        std::size_t window_entries;
    } cases[] = {
        { "bytes", 3 * listed, 4096 },
        { "entries", 1ull << 40, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto writer = zip::Writer::in_memory();
        int written = 0;
        int most_outstanding = 0;
        {
            EntryPipeline pipeline(writer, { 2, 0, 128 * 1024, { zip::Method::Deflate, 6 }, 8192, c.window_bytes, c.window_entries, 4 << 20, [&written](std::uint64_t) { ++written; } });
            for (int i = 0; i < files; ++i) {
                ASSERT_TRUE(pipeline.add_file(join({ "f", std::to_string(i) }), scratch / "slow.bin", listed).ok());
                most_outstanding = std::max(most_outstanding, i + 1 - written);
            }
            ASSERT_TRUE(pipeline.finish().ok());
        }
        EXPECT_LE(most_outstanding, 3);
        EXPECT_EQ(written, files);
    }
}

// Two names that become one as UTF-8 (each ill-formed byte turns into U+FFFD) are refused
// by the parallel packer as by the streamed one, never written twice.
TEST(ParallelPacking, NamesThatBecomeOneAreRefused)
{
    Scratch scratch;
    make_tree(scratch / "tree");
    write_file(scratch / "tree/d2/a\xff", "one");
    write_file(scratch / "tree/d2/a\xfe", "two");
    for (unsigned threads : { 0u, 2u, 3u }) {
        SCOPED_TRACE(threads);
        auto packed = pack_tree(scratch / "tree", { zip::Method::Deflate, 6 }, threads, {}, threads == 3 ? 2 : 0);
        ASSERT_FALSE(packed.status.ok());
        EXPECT_EQ(packed.status.error().message(), "duplicate entry name: files/d2/a\xEF\xBF\xBD");
    }
}

// What one packing of a tree with an unreadable file gives: the error, the
// number of entries the archive was left with and the last of them.
std::string pack_with_unreadable_file(const fs::path& top, const fs::path& output, unsigned threads)
{
    std::string line;
    {
        auto writer = zip::Writer::create_file(output);
        TreeOptions tree;
        tree.file_options = { zip::Method::Deflate, 6 };
        tree.threads = threads;
        auto status = add_tree_to_zip(*writer, top, "files", tree);
        line = status.ok() ? "packed" : status.error().message();
    }
    auto reader = zip::Reader::open_file(output);
    line += reader.ok() ? join({ " / ", std::to_string(reader->entry_count()) }) : " / unreadable";
    if (reader.ok() && reader->entry_count() > 0)
        line += " " + reader->entry(reader->entry_count() - 1).name;
    return line;
}

int unreadable_file_child()
{
    // Root reads every file, so the child gives up root first.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 2;
    Scratch scratch;
    make_tree(scratch / "tree");
    fs::permissions(scratch / "tree/d3/f9.dat", fs::perms::none);
    // The archive is left closed as far as it got: the entries before the file.
    auto streamed = pack_with_unreadable_file(scratch / "tree", scratch / "streamed.zip", 0);
    auto parallel = pack_with_unreadable_file(scratch / "tree", scratch / "parallel.zip", 3);
    std::fprintf(stderr, "%s | %s\n", streamed.c_str(), parallel.c_str());
    return streamed == parallel && streamed.starts_with("Permission denied / ") ? 0 : 1;
}

// A file that cannot be read partway through the tree, and an archive that
// cannot be written: the parallel build fails as the streamed one does.
TEST(ParallelPackingDeathTest, AnUnreadableFileFailsWithTheStreamedTextAndEntries)
{
    EXPECT_EXIT(std::_Exit(unreadable_file_child()), ::testing::ExitedWithCode(0), "Permission denied");
}

TEST(ParallelPacking, AWriteFailureFailsWithTheStreamedText)
{
    Scratch scratch;
    make_tree(scratch / "tree");
    std::vector<std::string> errors;
    for (unsigned threads : { 0u, 3u }) {
        auto writer = zip::Writer::create_file(scratch / join({ "out-", std::to_string(threads), ".zip" }));
        ASSERT_TRUE(writer.ok());
        TreeOptions tree;
        tree.file_options = { zip::Method::Stored, 0 };
        tree.threads = threads;
        test::FileSizeLimit limit(256 * 1024);
        auto status = add_tree_to_zip(*writer, scratch / "tree", "files", tree);
        errors.push_back(status.ok() ? "packed" : status.error().message());
    }
    EXPECT_EQ(errors[1], errors[0]);
    EXPECT_EQ(errors[0], "File too large");
}

} // namespace
} // namespace vendelo::archive
