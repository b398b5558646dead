// Packing: the order of the checks, what the zip inside holds, and that a
// failed packing leaves nothing behind.
#include "archive/names.h"
#include "archive/vdbox.h"
#include "archive_fixture.h"
#include "zip/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vendelo;
using namespace vendelo::archive;
using namespace archive_test;

namespace {

// The zip inside an archive packed with fixed_hooks.
zip::Reader packed_zip(const fs::path& archive, const std::string& password)
{
    // The salt comes from the image itself, so the helper opens an archive whichever salt the
    // packing drew. The key must be the one cheap_key gives for that password and salt.
    auto image = read_bytes(archive);
    auto header = decode_header(image);
    // An ASSERT_ macro can only stand in a function returning void, so the checks here use
    // EXPECT_.
    EXPECT_TRUE(header.ok());
    auto reader = zip::Reader::open_memory(unseal(image, cheap_key(password, header->salt)));
    EXPECT_TRUE(reader.ok()) << reader.error().message();
    return std::move(reader).value();
}

std::vector<std::string> entry_names(const zip::Reader& reader)
{
    std::vector<std::string> names;
    // The order the reader reports is kept, because the ordering tests compare positions in this
    // list.
    for (const auto& entry : reader.entries())
        names.push_back(entry.name);
    return names;
}

std::string entry_text(const zip::Reader& reader, const std::string& name)
{
    auto index = reader.find(name);
    // Both failures come back as text in angle brackets, so a comparison in a test prints the
    // reason beside the expected content.
    if (!index)
        return "<missing>";
    auto bytes = reader.extract_to_memory(*index);
    if (!bytes)
        return "<" + bytes.error().message() + ">";
    // The iterator pair keeps zero bytes, and an empty entry gives an empty string, which differs
    // from "<missing>".
    return { bytes->begin(), bytes->end() };
}

} // namespace

TEST(Pack, FailuresComeInOrderAndLeaveNoOutput)
{
    Scratch scratch;
    auto out_dir = scratch / "out";
    fs::create_directories(out_dir);
    // This file stands for an archive that a failed packing must not touch; its content is part of
    // what the snapshots compare.
    write_file(out_dir / "existing.vdbox", "old archive");
    write_file(scratch / "file.txt", "x");
    // Both folders would give the top-level entry data/, so choosing the two together makes a
    // duplicate name although their paths differ.
    fs::create_directories(scratch / "one/data");
    fs::create_directories(scratch / "two/data");
    write_file(scratch / "two/data/inside.txt", "y");
    fs::create_directories(out_dir / "a-folder.vdbox");
    // Unpacking splits a name at "\": these would come back as a folder and a file.
    write_file(scratch / "back/sub/a\\b.txt", "z");
    fs::create_directories(scratch / "back-folder/x\\y");
    write_file(scratch / "top\\name.txt", "t");

    auto out = (out_dir / "new.vdbox").string();
    auto existing = (out_dir / "existing.vdbox").string();
    auto file = (scratch / "file.txt").string();
    auto missing = (scratch / "missing.txt").string();
    struct Case {
        const char* what;
        ArchivePackOptions options;
        std::string error;
    };
    // The options are listed as sources, output and password. The first row has two faults at
    // once, no sources and an empty password, and expects the password text, which pins the order
    // of those two checks. Rows that put the good file first show that a later bad source still
    // fails the whole packing.
    const std::vector<Case> cases = {
        { "empty password before empty sources", { {}, out, "" }, "password is required" },
        { "empty password", { { file }, out, "" }, "password is required" },
        { "no sources", { {}, out, "pw" }, "no files or folders selected" },
        { "root", { { "/" }, out, "pw" }, "invalid source path: /" },
        { "drive", { { "C:\\" }, out, "pw" }, "invalid source path: C:\\" },
        { "ends in ..", { { file, (scratch / "one/..").string() }, out, "pw" },
            "invalid source path: " + (scratch / "one/..").string() },
        { "missing top-level file after a good one", { { file, missing }, out, "pw" }, "cannot open " + missing },
        { "two folders named data", { { (scratch / "one/data").string(), (scratch / "two/data").string() }, out, "pw" },
            "duplicate entry name: data/" },
        { "output folder missing", { { file }, (scratch / "nope/new.vdbox").string(), "pw" },
            "cannot create " + (scratch / "nope/new.vdbox").string() },
        { "output is a folder", { { file }, (out_dir / "a-folder.vdbox").string(), "pw" },
            "cannot create " + (out_dir / "a-folder.vdbox").string() },
        { "existing output kept", { { file, missing }, existing, "pw" }, "cannot open " + missing },
        { "a file name holding \\", { { (scratch / "back").string() }, out, "pw" },
            "cannot pack a name holding \\: " + (scratch / "back/sub/a\\b.txt").string() },
        { "a folder name holding \\", { { (scratch / "back-folder").string() }, out, "pw" },
            "cannot pack a name holding \\: " + (scratch / "back-folder/x\\y").string() },
        { "a top-level name holding \\", { { file, (scratch / "top\\name.txt").string() }, existing, "pw" },
            "cannot pack a name holding \\: " + (scratch / "top\\name.txt").string() },
    };
    // Taken once before the loop, so every case is held to the same starting state and something
    // left behind by one case also fails those after it.
    auto before = snapshot(out_dir);
    for (const auto& c : cases) {
        FixedRandom random;
        auto status = create_vdbox(c.options, fixed_hooks(random));
        // This must be an ASSERT_, since the next line asks the status for its error. The text in
        // c.what names the row that failed.
        ASSERT_FALSE(status.ok()) << c.what;
        EXPECT_EQ(status.error().message(), c.error) << c.what;
        EXPECT_EQ(snapshot(out_dir), before) << c.what; // no output, no temporary, old file intact
        // The missing output folder lies outside out_dir, so the snapshot would not show it being
        // created; it needs its own check.
        EXPECT_FALSE(fs::exists(scratch / "nope")) << c.what;
    }
}

TEST(Pack, WritesHeaderSaltThenNonceAndTheSealedZip)
{
    Scratch scratch;
    write_file(scratch / "notes.txt", "hello");
    auto out = scratch / "a.vdbox";
    FixedRandom random;
    int derivations = 0;
    ASSERT_TRUE(create_vdbox({ { (scratch / "notes.txt").string() }, out.string(), "pw" },
        fixed_hooks(random, false, &derivations))
                    .ok());

    // Salt drawn first (16 bytes), then the nonce (12), one derivation.
    EXPECT_THAT(random.sizes, ::testing::ElementsAre(16u, 12u));
    EXPECT_EQ(derivations, 1);
    Header expected;
    // FixedRandom hands out bytes counting up from 1 and carries on from one draw to the next. The
    // 16 salt bytes are therefore 1 to 16, and the 12 nonce bytes 17 to 28. Drawing the nonce
    // first would swap the ranges and fail the header comparison.
    for (std::size_t i = 0; i < salt_size; ++i)
        expected.salt[i] = static_cast<std::uint8_t>(1 + i);
    for (std::size_t i = 0; i < nonce_size; ++i)
        expected.nonce[i] = static_cast<std::uint8_t>(1 + salt_size + i);
    auto image = read_bytes(out);
    auto head = encode_header(expected);
    // std::equal below reads as many bytes from the image as the header has, so a short image has
    // to stop the test here.
    ASSERT_GT(image.size(), header_size + tag_size);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), image.begin()));

    // The key is built from the expected salt, not from one read back, so unsealing also shows
    // that the salt in the header is the one the key was derived from.
    auto zip_bytes = unseal(image, cheap_key("pw", expected.salt));
    // The ciphertext is exactly as long as the zip: there is no padding, and nothing but the
    // header and the tag is added.
    EXPECT_EQ(image.size(), header_size + zip_bytes.size() + tag_size);
    auto reader = zip::Reader::open_memory(zip_bytes);
    ASSERT_TRUE(reader.ok());
    EXPECT_THAT(entry_names(*reader), ::testing::ElementsAre("notes.txt"));
    EXPECT_EQ(entry_text(*reader, "notes.txt"), "hello");

    // An ordinary new file's mode, and no temporary left beside it.
    ::mode_t mask = ::umask(022);
    ::umask(mask);
    // The mask can only be read by setting another, hence the two umask calls above, the second
    // putting the old one back. With a mask of 022 the expected mode is 0644.
    EXPECT_EQ(static_cast<::mode_t>(fs::status(out).permissions()), 0666 & ~mask);
    // The two are notes.txt and a.vdbox.
    EXPECT_THAT(snapshot(scratch.root()), ::testing::SizeIs(2));
}

TEST(Pack, LargeZipIsSealedAcrossBlocks)
{
    // More than the 1 MiB sealing block, with an odd tail, stored incompressibly.
    Scratch scratch;
    // That is 3,146,505 bytes. Deflate cannot shrink noise, so the zip stays longer than three
    // blocks and the last block is a partial one.
    Bytes noise(3 * 1024 * 1024 + 777);
    std::uint32_t state = 12345;
    for (auto& b : noise) {
        // A linear congruential generator, with the unsigned 32-bit wrap as its modulus, gives the
        // same noise on every run. The top byte is used because the low bits of such a generator
        // repeat quickly; the lowest one merely alternates.
        state = state * 1103515245 + 12345;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    write_bytes(scratch / "noise.bin", noise);
    auto out = scratch / "big.vdbox";
    FixedRandom random;
    ASSERT_TRUE(create_vdbox({ { (scratch / "noise.bin").string() }, out.string(), "pw" }, fixed_hooks(random)).ok());
    auto reader = packed_zip(out, "pw");
    auto content = reader.extract_to_memory(0);
    ASSERT_TRUE(content.ok()) << content.error().message();
    // Comparing inside EXPECT_TRUE keeps the noise itself out of a failure message.
    EXPECT_TRUE(*content == noise);

    // Where the file system has no O_TMPFILE, the ciphertext goes to a named temporary
    // instead of being sealed in place: the same bytes, over the existing archive.
    FixedRandom again;
    // The second FixedRandom starts its count again, so salt and nonce match those of the first
    // packing. Without that the two archives could not be compared byte for byte.
    auto hooks = fixed_hooks(again);
    hooks.tmpfile = false;
    // Read before the next packing, which writes over the same path.
    auto first = read_bytes(out);
    ASSERT_TRUE(create_vdbox({ { (scratch / "noise.bin").string() }, out.string(), "pw" }, hooks).ok());
    EXPECT_TRUE(read_bytes(out) == first);
    ::mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(static_cast<::mode_t>(fs::status(out).permissions()), 0666 & ~mask);
    // Exact names are compared here, so a named temporary that was not moved over the archive or
    // removed shows up in the failure.
    EXPECT_EQ(listing(scratch.root()), (std::set<std::string> { "noise.bin", "big.vdbox" }));
}

TEST(Pack, ZipHoldsEntriesNamedByTheirPathsFoldersFirstInListingOrder)
{
    Scratch scratch;
    auto top = scratch / "top";
    write_file(top / "a.txt", "alpha");
    // Nothing lies inside this folder, so only an entry of its own can carry it into the archive.
    fs::create_directories(top / "empty");
    write_file(top / "sub/b.txt", "beta");
    write_file(top / "sub/c.txt", "");
    // The escape ends at "n", which is no hex digit, so the name holds the single byte 0xFF. That
    // byte never occurs in UTF-8, and the entry name must have U+FFFD (EF BF BD) in its place.
    write_file(top / "bad\xFFname.txt", "odd");
    write_file(scratch / "single.txt", "one");
    auto out = scratch / "out.vdbox";
    FixedRandom random;
    ASSERT_TRUE(create_vdbox({ { top.string(), (scratch / "single.txt").string() }, out.string(), "pw" },
        fixed_hooks(random))
                    .ok());

    auto reader = packed_zip(out, "pw");
    auto names = entry_names(reader);
    // Unordered, because the order of children within a folder depends on the file system; the
    // checks that follow pin the parts of the order that are fixed.
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("top/", "top/a.txt", "top/empty/", "top/sub/", "top/sub/b.txt", "top/sub/c.txt", "top/bad\xEF\xBF\xBDname.txt", "single.txt"));
    ASSERT_EQ(names.front(), "top/");
    // The sources keep the order they were given in, so the single file comes after everything
    // from the folder.
    EXPECT_EQ(names.back(), "single.txt");
    // A folder's contents follow it directly.
    auto position = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    auto sub = position("top/sub/");
    // If top/sub/ is at 3, its two files must be at 4 and 5, in either order. A missing name gets
    // the position names.size().
    EXPECT_THAT((std::vector<long> { position("top/sub/b.txt"), position("top/sub/c.txt") }),
        ::testing::UnorderedElementsAre(sub + 1, sub + 2));
    // Children in the order the file system lists them, not sorted.
    std::vector<std::string> listed;
    // The folder has not changed since the packing, so listing it again is expected to give the
    // order the packer saw.
    for (const auto& child : fs::directory_iterator(top)) {
        // The entry names went through the same replacement of bad bytes, so the listed name needs
        // it too before the two can be equal.
        auto name = "top/" + lossy_utf8(child.path().filename().native());
        listed.push_back(child.is_directory() ? name + "/" : name);
    }
    std::vector<std::string> direct;
    for (const auto& name : names) {
        std::string_view rest(name);
        // This keeps the direct children of top. "top/sub/" becomes "sub/" and then "sub", which
        // has no slash left and is kept; "top/sub/b.txt" becomes "sub/b.txt" and is dropped. The
        // full name is what gets stored, slash included.
        if (!rest.starts_with("top/") || rest == "top/")
            continue;
        rest.remove_prefix(4);
        if (rest.ends_with('/'))
            rest.remove_suffix(1);
        if (rest.find('/') == std::string_view::npos)
            direct.push_back(name);
    }
    EXPECT_EQ(direct, listed);

    for (const auto& entry : reader.entries()) {
        // In the packed DOS form this is 1 January 1980: year offset 0, month 1 shifted left by 5
        // gives 32, plus day 1 makes 33, or 0x21. A fixed time keeps the files' own times out of
        // the archive.
        EXPECT_EQ(entry.dos_date, 0x0021) << entry.name;
        EXPECT_EQ(entry.dos_time, 0) << entry.name;
        // In a zip, method 0 is stored and 8 is deflate. The empty file c.txt is expected to be
        // deflated as well, not stored.
        EXPECT_EQ(entry.method, entry.is_directory() ? 0 : 8) << entry.name;
    }
    EXPECT_EQ(entry_text(reader, "top/a.txt"), "alpha");
    EXPECT_EQ(entry_text(reader, "top/sub/c.txt"), "");
    EXPECT_EQ(entry_text(reader, "top/bad\xEF\xBF\xBDname.txt"), "odd");
    EXPECT_EQ(entry_text(reader, "single.txt"), "one");
}

TEST(Pack, EmptyFolderGivesItsSingleEntry)
{
    Scratch scratch;
    fs::create_directories(scratch / "data");
    FixedRandom random;
    // With the trailing slash the last component of the path is empty, yet the entry must still be
    // named after the folder.
    ASSERT_TRUE(create_vdbox({ { (scratch / "data/").string() }, (scratch / "x.vdbox").string(), "pw" },
        fixed_hooks(random))
                    .ok());
    EXPECT_THAT(entry_names(packed_zip(scratch / "x.vdbox", "pw")), ::testing::ElementsAre("data/"));
}

TEST(Pack, LinksStayInsideTheChosenFolder)
{
    Scratch scratch;
    auto top = scratch / "top";
    write_file(top / "deep/file.txt", "f");
    write_file(scratch / "outside.txt", "from outside");
    // This link and deep/up both lead back to top, so following them would descend without end.
    fs::create_directory_symlink(top, top / "loop");
    fs::create_directory_symlink("..", top / "deep/up");
    fs::create_symlink(scratch / "outside.txt", top / "linked.txt");
    // A relative target is resolved from the link's own folder. This one ends at a file inside
    // top, so it is packed as an ordinary file under the link's name.
    fs::create_symlink("deep/file.txt", top / "inside.txt");
    fs::create_symlink(scratch / "nowhere", top / "dangling");
    fs::create_directory_symlink(top, scratch / "top-link");
    ::mkfifo((top / "pipe").c_str(), 0600);

    FixedRandom random;
    auto out = scratch / "links.vdbox";
    // The chosen folder may itself be a link (its own name is the entry name);
    // what lies inside is judged against the folder it names.
    ::testing::internal::CaptureStderr();
    auto status = create_vdbox({ { (scratch / "top-link").string() }, out.string(), "pw" }, fixed_hooks(random));
    // Fetched before the ASSERT_ below, which could return from the test with stderr still
    // captured.
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.ok()) << status.error().full_text();
    // The FIFO inside the folder gets no entry and does not make the packing fail, unlike the one
    // chosen directly at the end of the test.
    EXPECT_THAT(entry_names(packed_zip(out, "pw")),
        ::testing::UnorderedElementsAre("top-link/", "top-link/deep/", "top-link/deep/file.txt", "top-link/inside.txt"));
    EXPECT_EQ(entry_text(packed_zip(out, "pw"), "top-link/inside.txt"), "f");
    // The log spells each path through top-link, as the caller chose it, and not through the
    // folder the link names.
    for (const char* link : { "loop", "deep/up", "linked.txt", "dangling" })
        EXPECT_THAT(log, ::testing::HasSubstr("packing: skipped link " + (scratch / "top-link" / link).string() + ": "));

    // A FIFO chosen directly cannot be read as a file.
    status = create_vdbox({ { (top / "pipe").string() }, out.string(), "pw" }, fixed_hooks(random));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "cannot open " + (top / "pipe").string());
}

TEST(Pack, ArchiveInsideThePackedFolderDoesNotPackItself)
{
    Scratch scratch;
    auto folder = scratch / "docs";
    write_file(folder / "a.txt", "a");
    // The output path is also one of the files being packed. Its old content must be read before
    // the new archive takes its place.
    write_file(folder / "box.vdbox", "previous archive");
    FixedRandom random;
    ASSERT_TRUE(create_vdbox({ { folder.string() }, (folder / "box.vdbox").string(), "pw" }, fixed_hooks(random)).ok());
    auto reader = packed_zip(folder / "box.vdbox", "pw");
    // A temporary picked up while the folder was being listed would appear here as a fourth name.
    EXPECT_THAT(entry_names(reader), ::testing::UnorderedElementsAre("docs/", "docs/a.txt", "docs/box.vdbox"));
    EXPECT_EQ(entry_text(reader, "docs/box.vdbox"), "previous archive");
    EXPECT_THAT(snapshot(folder), ::testing::SizeIs(2));
}

// EXPECT_EXIT runs the block in a child process, so giving up root does not reach the other tests.
// The group goes first, because after setuid the process may no longer change it. The child exits
// with 2 if it cannot give up root, 1 on a wrong result and 0 on the expected one. The inner block
// closes before std::_Exit, which runs no destructors, and the folder gets its permissions back
// before Scratch goes out of scope.
TEST(PackDeathTest, UnreadableFolderFailsToReadDirectory)
{
    // Root reads every folder, so the child gives up root first.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(2);
            std::string error;
            bool left_output = true;
            {
                Scratch scratch;
                write_file(scratch / "top/locked/x.txt", "x");
                fs::permissions(scratch / "top/locked", fs::perms::none);
                FixedRandom random;
                auto status = create_vdbox({ { (scratch / "top").string() }, (scratch / "x.vdbox").string(), "pw" },
                    fixed_hooks(random));
                error = status.ok() ? "packed" : status.error().message();
                left_output = fs::exists(scratch / "x.vdbox");
                fs::permissions(scratch / "top/locked", fs::perms::owner_all);
            }
            std::fprintf(stderr, "error: %s\n", error.c_str());
            std::_Exit(error == "failed to read directory" && !left_output ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "error: failed to read directory");
}
