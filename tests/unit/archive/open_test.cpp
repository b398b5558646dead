// Opening: the order of the checks, that a damaged archive writes nothing,
// and that no entry lands outside the destination.
#include "archive/vdbox.h"
#include "archive_fixture.h"
#include "platform/exclusive_file.h"
#include "support/foreign_folder.h"
#include "support/overlapping_zip.h"
#include "zip/reader.h"
#include "zip/writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vendelo;
using namespace vendelo::archive;
using namespace archive_test;

namespace {

// Fixed values make the sealed images repeatable. The salt also goes into the cheap key, so
// changing a salt byte in an image changes the key that opening derives.
Header sample_header()
{
    Header header;
    for (std::size_t i = 0; i < salt_size; ++i)
        header.salt[i] = static_cast<std::uint8_t>(0x40 + i);
    for (std::size_t i = 0; i < nonce_size; ++i)
        header.nonce[i] = static_cast<std::uint8_t>(0x70 + i);
    return header;
}

// An archive of `zip_bytes` as another tool could make it, under the cheap key.
Bytes sealed(const Bytes& zip_bytes, const std::string& password = "pw")
{
    // The key must come from the same salt that goes into the header, because opening derives its
    // key from the salt it reads there. Going round create_vdbox lets a test seal contents that
    // packing would not produce.
    auto header = sample_header();
    return seal(zip_bytes, cheap_key(password, header.salt), header);
}

struct ZipEntry {
    std::string name;
    std::string content; // a name ending in "/" is a folder
    zip::Method method = zip::Method::Deflate;
};

// Turns the list into a finished zip in memory, in the given order. A trailing "/" decides between
// folder and file, and the content of a folder entry is ignored. Failures are thrown, since
// gtest's ASSERT macros cannot be used in a function that returns a value.
Bytes make_zip(const std::vector<ZipEntry>& entries)
{
    auto writer = zip::Writer::in_memory();
    for (const auto& e : entries) {
        auto status = e.name.ends_with('/') ? writer.add_directory(e.name)
                                            : writer.add_bytes(e.name, e.content, { e.method, 6 });
        if (!status)
            throw std::runtime_error(status.error().message());
    }
    if (!writer.finish())
        throw std::runtime_error("finish failed");
    return writer.take_bytes();
}

// Rewrites a 16- or 32-bit field of entry `name` in both its local header and
// its central-directory record (offsets within each record).
void patch_entry(Bytes& zip_bytes, const std::string& name, std::size_t local_at, std::size_t central_at,
    std::uint32_t value, std::size_t width)
{
    auto reader = zip::Reader::open_memory(std::span<const std::uint8_t>(zip_bytes));
    // `name` must be in the zip, as the result is used without a check. The reader works on a view
    // of these same bytes, so patching overwrites in place and does not resize the vector.
    auto index = reader->find(name);
    // Writes the low byte first, as zip fields are stored: 14 with width 2 becomes 0E 00, and
    // 0xDEADBEEF with width 4 becomes EF BE AD DE.
    auto put = [&](std::size_t at) {
        for (std::size_t i = 0; i < width; ++i)
            zip_bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(reader->entry(*index).local_header_offset + local_at);
    // Central records are found by their signature "PK", 1, 2 and by the name, which starts 46
    // bytes into the record. The loop bound keeps the whole name inside the buffer. Both copies of
    // the field are changed so that they agree with each other.
    for (std::size_t pos = 0; pos + 46 + name.size() <= zip_bytes.size(); ++pos) {
        if (zip_bytes[pos] == 'P' && zip_bytes[pos + 1] == 'K' && zip_bytes[pos + 2] == 1 && zip_bytes[pos + 3] == 2
            && std::string(zip_bytes.begin() + pos + 46, zip_bytes.begin() + pos + 46 + name.size()) == name)
            put(pos + central_at);
    }
}

// gtest builds a new object for each test, so a test starts with an empty scratch folder, a
// restarted run of fixed draws and a count of 0.
class Open : public ::testing::Test {
protected:
    // Overwrites "in.vdbox" and opens it with the cheap key. `derivations` keeps adding up over
    // calls, so a test that counts per call has to reset it.
    Status open(const Bytes& image, const std::string& password = "pw")
    {
        write_bytes(archive, image);
        return open_vdbox({ archive.string(), dest.string(), password }, fixed_hooks(random, false, &derivations));
    }

    // Declared first because `archive` and `dest` are initialised from it.
    Scratch scratch;
    fs::path archive = scratch / "in.vdbox";
    // Neither "out" nor "dest" exists at the start, so a refused archive that still created the
    // parent folder would be noticed.
    fs::path dest = scratch / "out/dest";
    FixedRandom random;
    int derivations = 0;
};

} // namespace

TEST_F(Open, RejectedArchivesWriteNothing)
{
    auto good = sealed(make_zip({ { "a.txt", "some content that is long enough to flip bytes in" } }));
    auto changed = [&](auto change) {
        Bytes image = good;
        change(image);
        return image;
    };
    // XOR with 1 changes the byte whatever it holds. The offsets follow the layout: 0 to 5 magic,
    // 6 version, 7 to 22 salt, 23 to 34 nonce, ciphertext from 35, and the tag in the last 16
    // bytes.
    auto flip = [&](std::size_t at) { return changed([at](Bytes& b) { b[at] ^= 0x01; }); };
    auto with_version = [&](std::uint8_t v) { return changed([v](Bytes& b) { b[6] = v; }); };
    struct Case {
        const char* what;
        Bytes image;
        std::string password;
        std::string error;
        // 0 where the header alone must settle the refusal, before the costly derivation; 1 where
        // the key is needed to find out.
        int derivations;
    };
    // A wrong password and a damaged byte share one message, as a failed tag cannot tell them
    // apart. An image shorter than header and tag joins them as soon as its 35 header bytes are
    // sound. An appended byte fails too, because the last 16 bytes then start one byte late. The
    // "sealed" cases carry a matching tag, so what refuses them is the check of the zip itself.
    const std::vector<Case> cases = {
        { "34 bytes", Bytes(good.begin(), good.begin() + 34), "pw", "not a valid .vdbox file", 0 },
        { "sixth byte not 1", changed([](Bytes& b) { b[5] = 'X'; }), "pw", "not a valid .vdbox file", 0 },
        { "version 2, wrong password", with_version(2), "wrong", "unsupported .vdbox version: 2", 0 },
        { "version 0", with_version(0), "pw", "unsupported .vdbox version: 0", 0 },
        { "exactly 35 bytes", Bytes(good.begin(), good.begin() + 35), "pw", "Incorrect password", 1 },
        { "tag cut short", Bytes(good.begin(), good.begin() + 35 + 15), "pw", "Incorrect password", 1 },
        { "wrong password", good, "pW", "Incorrect password", 1 },
        { "salt changed", flip(7), "pw", "Incorrect password", 1 },
        { "last salt byte changed", flip(22), "pw", "Incorrect password", 1 },
        { "nonce changed", flip(23), "pw", "Incorrect password", 1 },
        { "last nonce byte changed", flip(34), "pw", "Incorrect password", 1 },
        { "ciphertext changed", flip(35 + 10), "pw", "Incorrect password", 1 },
        { "tag changed", flip(good.size() - 1), "pw", "Incorrect password", 1 },
        { "last byte cut", Bytes(good.begin(), good.end() - 1), "pw", "Incorrect password", 1 },
        { "cut in half", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), "pw",
            "Incorrect password", 1 },
        { "byte appended", changed([](Bytes& b) { b.push_back(0); }), "pw", "Incorrect password", 1 },
        { "sealed bytes are not a zip", sealed(Bytes(100, 'z')), "pw", "corrupted archive contents", 1 },
        { "sealed empty plaintext", sealed({}), "pw", "corrupted archive contents", 1 },
        { "sealed zip of 200 entries on one stream", sealed(test::overlapping_zip(200, 1024 * 1024)), "pw",
            "corrupted archive contents", 1 },
    };
    for (const auto& c : cases) {
        derivations = 0;
        auto status = open(c.image, c.password);
        ASSERT_FALSE(status.ok()) << c.what;
        EXPECT_EQ(status.error().message(), c.error) << c.what;
        EXPECT_EQ(derivations, c.derivations) << c.what;
        // Not even the destination's parents, and no decrypted leftovers.
        EXPECT_THAT(snapshot(scratch.root()), ::testing::ElementsAre(::testing::Key("in.vdbox"))) << c.what;
    }

    // The unchanged image opens, so the refusals above come from the changes and not from a faulty
    // base image.
    EXPECT_TRUE(open(good).ok());
    EXPECT_EQ(read_file(dest / "a.txt"), "some content that is long enough to flip bytes in");
}

TEST_F(Open, UnreadableArchiveCannotBeOpened)
{
    // One path does not exist and the other is a folder; both must give the same message, before a
    // key is derived.
    for (const auto& path : { scratch / "missing.vdbox", scratch.root() }) {
        auto status = open_vdbox({ path.string(), dest.string(), "pw" }, fixed_hooks(random, false, &derivations));
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message(), "cannot open " + path.string());
    }
    EXPECT_EQ(derivations, 0);
    EXPECT_FALSE(fs::exists(scratch / "out"));
}

TEST_F(Open, HostileNamesAreSkippedAndNothingLandsOutside)
{
    // The length is given because a plain literal would end at the NUL and leave "nul": 3 letters,
    // the NUL and 8 more characters make 12.
    const std::string nul_name("nul\0byte.txt", 12);
    // What counts is where a name ends up, not whether it contains "..": "a/../b.txt" stays inside
    // and becomes "b.txt", while "a/../../up.txt" climbs out and is skipped. A backslash separates
    // like "/", so "win\path.txt" makes a folder, and "a\..\..\x.txt" climbs just like its slash
    // form.
    auto image = sealed(make_zip({
        { "../evil.txt", "escape" },
        { "C:/x.txt", "drive" },
        { "/vendelo-archive-test-abs.txt", "absolute" },
        { "a\\..\\..\\x.txt", "climb" },
        { "a/../../up.txt", "climb" },
        { "..\\back.txt", "climb" },
        { "\\rooted.txt", "root" },
        { nul_name, "nul" },
        { "../", "" },
        { "a/../b.txt", "inner dot-dot" },
        { "ok.txt", "fine" },
        { "./dot/./c.txt", "dots" },
        { "win\\path.txt", "backslash" },
        { "folder/", "" },
    }));
    auto status = open(image);
    // A skipped name is no error: the rest of the archive is extracted and the call succeeds.
    ASSERT_TRUE(status.ok()) << status.error().message();
    // The whole tree is compared, so a leftover folder "a" from "a/../b.txt" would fail as well.
    EXPECT_EQ(snapshot(dest), (std::map<std::string, std::string> {
                                  { "b.txt", "inner dot-dot" },
                                  { "ok.txt", "fine" },
                                  { "dot", "/" },
                                  { "dot/c.txt", "dots" },
                                  { "win", "/" },
                                  { "win/path.txt", "backslash" },
                                  { "folder", "/" },
                              }));
    auto everything = snapshot(scratch.root());
    // With the 7 paths expected above this is 1 + 2 + 7 = 10; an eleventh would be a file that
    // landed beside the destination.
    EXPECT_EQ(everything.size(), 1 + 2 + snapshot(dest).size()); // in.vdbox, out/, out/dest/, the tree
    EXPECT_FALSE(fs::exists("/vendelo-archive-test-abs.txt"));
    // A relative path: it looks for a folder named after the drive in the test's working
    // directory.
    EXPECT_FALSE(fs::exists("C:"));
}

// The destination is the user's: a link there stays and leads writes only into a folder the
// user owns (the same rule as a pack's import); a link at a file's own name is replaced.
TEST_F(Open, LinksInTheDestinationLeadWritesOnlyToTheUsersFolders)
{
    write_file(scratch / "outside.txt", "keep me");
    fs::create_directories(scratch / "mine");
    fs::create_directories(dest);
    fs::create_symlink(scratch / "outside.txt", dest / "ok.txt");
    fs::create_directory_symlink(scratch / "mine", dest / "sub");
    // The file is there to bring its folder "inner" into being, which the next link points to.
    write_file(dest / "inner/real.txt", "");
    fs::create_directory_symlink(dest / "inner", dest / "inner-link");
    // The target is missing on purpose. Making the link works all the same, and extraction must
    // not create "gone" through it.
    fs::create_directory_symlink(scratch / "gone", dest / "dangling");
    bool foreign = test::make_foreign_folder(scratch / "theirs");
    fs::create_directory_symlink(scratch / "theirs", dest / "foreign");

    auto status = open(sealed(make_zip({
        { "ok.txt", "archived" },
        { "sub/x.txt", "through the user's link" },
        { "sub/deeper/", "" },
        { "inner-link/y.txt", "stays inside" },
        { "dangling/z.txt", "nowhere to go" },
        { "foreign/w.txt", "not theirs to get" },
        { "foreign/deeper/", "" },
    })));
    // Entries behind the dangling link and the foreign folder are left out without failing the
    // call, as unusable names are.
    ASSERT_TRUE(status.ok()) << status.error().message();
    // The link at "ok.txt" was replaced by a regular file. Writing through it would have changed
    // this file instead.
    EXPECT_EQ(read_file(scratch / "outside.txt"), "keep me");
    EXPECT_FALSE(fs::is_symlink(dest / "ok.txt"));
    EXPECT_EQ(read_file(dest / "ok.txt"), "archived");
    EXPECT_TRUE(fs::is_symlink(dest / "sub"));
    EXPECT_EQ(read_file(scratch / "mine/x.txt"), "through the user's link");
    EXPECT_TRUE(fs::is_directory(scratch / "mine/deeper"));
    EXPECT_EQ(read_file(dest / "inner/y.txt"), "stays inside");
    EXPECT_TRUE(fs::is_symlink(dest / "dangling"));
    EXPECT_FALSE(fs::exists(scratch / "gone"));
    EXPECT_TRUE(fs::is_symlink(dest / "foreign"));
    // The folder is inspected just when the helper reported success; fs::is_empty would throw if
    // the folder were missing.
    if (foreign) {
        EXPECT_TRUE(fs::is_empty(scratch / "theirs"));
    }
}

// The decrypted zip lies beside the destination, where a link in the destination can
// lead; an entry named as that temporary once replaced the zip being read. It has no
// name now: such entries are ordinary files and every later entry still reads right.
TEST_F(Open, AnEntryNamedAsTheDecryptedTemporaryCannotReachIt)
{
    fs::create_directories(dest);
    // "up" leads to the destination's parent, a folder the user owns, so entries below "up/"
    // really are written to where the temporary would lie.
    fs::create_directory_symlink(dest.parent_path(), dest / "up");
    // The next temporary names this process would take beside the destination.
    auto probe = platform::File::create_temporary(scratch.root(), "probe");
    ASSERT_TRUE(probe.ok());
    std::string name = probe->path().filename().string();
    // The number follows the last "-", and std::stoul stops at the first character that is not a
    // digit: a name ending in "-7.tmp" gives 7, so `next` is 8.
    unsigned next = std::stoul(name.substr(name.rfind('-') + 1)) + 1;
    std::vector<ZipEntry> entries;
    // Four numbers in a row, 8 to 11 in that example, leave room for opening to use up some before
    // it makes its temporary.
    for (unsigned k = next; k < next + 4; ++k)
        entries.push_back({ "up/.dest.vdbox." + std::to_string(::getpid()) + "-" + std::to_string(k) + ".tmp", "clobber" });
    // Comes last in the zip, so it is read after the "clobber" entries are written. If one of them
    // had hit the zip being read, these 300 KiB would not come out right.
    std::string later(300 * 1024, 'x');
    entries.push_back({ "later.txt", later });

    for (bool tmpfile : { true, false }) {
        SCOPED_TRACE(tmpfile ? "O_TMPFILE" : "unlinked at once");
        // Removes the result of the first pass, which could otherwise satisfy the check of the
        // second. On the first pass there is nothing to remove, and that is no error.
        fs::remove(dest / "later.txt");
        write_bytes(archive, sealed(make_zip(entries)));
        auto hooks = fixed_hooks(random);
        hooks.tmpfile = tmpfile;
        auto status = open_vdbox({ archive.string(), dest.string(), "pw" }, hooks);
        ASSERT_TRUE(status.ok()) << status.error().full_text();
        EXPECT_EQ(read_file(dest / "later.txt"), later);
    }
}

// The ciphertext is decrypted before its tag can be checked, so a size that no archive
// of ours reaches is refused before any of it is read (a sparse file costs nothing).
TEST_F(Open, CiphertextPastTheLimitIsRefusedBeforeDecrypting)
{
    // A valid header is needed to get past the header checks to the limit on the size. What
    // follows it is zeros, with no tag that could match.
    auto head = encode_header(sample_header());
    struct Case {
        std::uint64_t ciphertext;
        // Tells which step stopped the opening: one byte over the limit must fail before the hook
        // is called, and a size exactly at the limit must get as far as the hook.
        std::string error;
    } cases[] = {
        { max_ciphertext_size + 1, "Incorrect password" },
        { max_ciphertext_size, "decryption started" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ciphertext);
        write_bytes(archive, Bytes(head.begin(), head.end()));
        // Extends the file to header, ciphertext and tag, so that the ciphertext between them has
        // exactly the length of the case.
        fs::resize_file(archive, header_size + c.ciphertext + tag_size);
        auto hooks = fixed_hooks(random);
        // The exception ends the work at the first call of the hook, long before the huge
        // ciphertext is through. Its text comes back as the message of the failed status.
        hooks.plaintext_written = [] { throw std::runtime_error("decryption started"); };
        auto status = open_vdbox({ archive.string(), dest.string(), "pw" }, hooks);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message(), c.error);
        // Lists names instead of taking a snapshot, which would read the whole huge file into
        // memory.
        EXPECT_EQ(listing(scratch.root()), std::set<std::string> { "in.vdbox" });
        fs::remove(archive);
    }
}

TEST_F(Open, ExtractingOverAFolderReplacesNamedFilesAndKeepsOthers)
{
    write_file(dest / "same.txt", "old");
    write_file(dest / "keep.txt", "mine");
    write_file(dest / "sub/keep-too.txt", "mine too");
    // "sub/" names a folder that is already there. It is merged, not emptied, so "keep-too.txt"
    // must survive next to the new "n.txt".
    auto status = open(sealed(make_zip({ { "same.txt", "new" }, { "sub/", "" }, { "sub/n.txt", "n" } })));
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_EQ(snapshot(dest), (std::map<std::string, std::string> {
                                  { "same.txt", "new" },
                                  { "keep.txt", "mine" },
                                  { "sub", "/" },
                                  { "sub/keep-too.txt", "mine too" },
                                  { "sub/n.txt", "n" },
                              }));
}

TEST_F(Open, ZipErrorsInsideASoundArchiveAreTheReadersText)
{
    // An unreadable entry header is found before anything is written.
    auto unsupported = make_zip({ { "first.txt", "1" }, { "odd.bin", "2", zip::Method::Stored } });
    // In a zip the compression method is a 16-bit field at offset 8 of the local header and 10 of
    // the central record. "first.txt" comes earlier in the archive and must still not be written.
    patch_entry(unsupported, "odd.bin", 8, 10, 14, 2);
    auto status = open(sealed(unsupported));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "unsupported compression method 14: odd.bin");
    EXPECT_THAT(snapshot(scratch.root()), ::testing::ElementsAre(::testing::Key("in.vdbox")));

    // A checksum mismatch shows only while extracting: earlier entries stay.
    auto bad_crc = make_zip({ { "first.txt", "1" }, { "bad.txt", "content" } });
    // The CRC-32 is a 32-bit field at offset 14 of the local header and 16 of the central record.
    // The data itself stays intact, so the mismatch appears after the entry has been unpacked.
    patch_entry(bad_crc, "bad.txt", 14, 16, 0xDEADBEEF, 4);
    status = open(sealed(bad_crc));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "CRC-32 mismatch: bad.txt");
    EXPECT_EQ(read_file(dest / "first.txt"), "1");
    // No decrypted leftovers beside the destination.
    EXPECT_THAT(snapshot(scratch.root()), ::testing::Each(::testing::Key(::testing::AnyOf("in.vdbox", "out", ::testing::StartsWith("out/dest")))));
}

// Passes no hooks, so key derivation and random draws are the real ones, unlike in the tests
// above.
TEST(RoundTrip, RealCryptoPacksAndOpensTheSameTreeTwiceWithFreshRandomness)
{
    Scratch scratch;
    auto src = scratch / "src/project";
    write_file(src / "readme.md", "# project\n");
    write_file(src / "empty.bin", "");
    // An empty folder has no file whose path could imply it, so it returns only if it has an entry
    // of its own.
    fs::create_directories(src / "nothing-here");
    std::string big;
    // The largest product, 199999 * 7919 = 1583792081, still fits an int. The text starts "0",
    // newline, "7919 5831 ", with a line break after every 13th number.
    for (int i = 0; i < 200000; ++i)
        big += std::to_string(i * 7919 % 10007) + (i % 13 ? " " : "\n");
    write_file(src / "deep/er/still/data.txt", big);
    write_file(scratch / "src/loose.txt", "loose");
    const std::string password = "p\xC3\xA4ss w\xC3\xB6rd";

    ::testing::internal::CaptureStderr();
    ArchivePackOptions pack { { src.string(), (scratch / "src/loose.txt").string() }, "", password };
    pack.output_path = (scratch / "one.vdbox").string();
    auto first = create_vdbox(pack);
    pack.output_path = (scratch / "two.vdbox").string();
    auto second = create_vdbox(pack);
    auto opened_one = open_vdbox({ (scratch / "one.vdbox").string(), (scratch / "dest1").string(), password });
    auto opened_two = open_vdbox({ (scratch / "two.vdbox").string(), (scratch / "dest2").string(), password });
    auto wrong = open_vdbox({ (scratch / "one.vdbox").string(), (scratch / "dest3").string(), "p\xC3\xA4ss" });
    // The capture is ended before the first ASSERT, since a failing one returns from the test and
    // would leave stderr redirected.
    auto log = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(first.ok()) << first.error().message();
    ASSERT_TRUE(second.ok()) << second.error().message();
    ASSERT_TRUE(opened_one.ok()) << opened_one.error().message();
    ASSERT_TRUE(opened_two.ok()) << opened_two.error().message();
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message(), "Incorrect password");
    // The wrong password is the front part of the right one, and its attempt must not even create
    // the destination.
    EXPECT_FALSE(fs::exists(scratch / "dest3"));
    // A plain ASCII piece from the middle of the password: it would be found even if the log wrote
    // the other bytes in an escaped form.
    EXPECT_EQ(log.find("ss w"), std::string::npos);

    // The sources were "src/project" and "src/loose.txt", stored under their last components, so a
    // destination must look like "src" itself.
    auto expected = snapshot(scratch / "src");
    EXPECT_EQ(snapshot(scratch / "dest1"), expected);
    EXPECT_EQ(snapshot(scratch / "dest2"), expected);

    auto one = read_bytes(scratch / "one.vdbox");
    auto two = read_bytes(scratch / "two.vdbox");
    // GCM adds no padding, so equal trees give equal sizes. This has to hold before the comparison
    // below, which uses offsets of `one` in `two`.
    ASSERT_EQ(one.size(), two.size());
    auto differs = [&](std::size_t from, std::size_t to) { return !std::equal(one.begin() + from, one.begin() + to, two.begin() + from); };
    // Magic and version are the same in both archives. The ranges are half-open: 0 to 7 covers
    // bytes 0 to 6.
    EXPECT_FALSE(differs(0, 7));
    EXPECT_TRUE(differs(7, 23));          // salt
    EXPECT_TRUE(differs(23, 35));         // nonce
    EXPECT_TRUE(differs(35, one.size())); // ciphertext and tag
}
