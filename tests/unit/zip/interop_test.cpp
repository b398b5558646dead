// Our archives against independent tools: Debian's zip, bsdtar (libarchive)
// and Python's zipfile, in both directions.
#include "zip/reader.h"
#include "zip/writer.h"
#include "zip_test_support.h"

#include <gtest/gtest.h>

using namespace vendelo;
using namespace zip_test;

namespace {

bool have(const char* tool)
{
    // The shell's own lookup answers through its exit status, 0 when the tool is found. The name
    // goes in unquoted, so pass plain command names only.
    return run(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// Extracts every entry with our reader into a map name -> content.
std::map<std::string, Bytes> read_all(const std::filesystem::path& path)
{
    // Problems are recorded with EXPECT and the map holds whatever could be read, so callers must
    // expect names to be absent. If an archive repeats a name, the later entry wins.
    std::map<std::string, Bytes> out;
    auto reader = zip::Reader::open_file(path);
    EXPECT_TRUE(reader.ok()) << reader.error().message();
    if (!reader.ok())
        return out;
    for (std::size_t i = 0; i < reader->entry_count(); ++i) {
        auto data = reader->extract_to_memory(i);
        EXPECT_TRUE(data.ok()) << reader->entry(i).name << ": " << data.error().message();
        if (data.ok())
            out[reader->entry(i).name] = data.release_value();
    }
    return out;
}

// Gives each test a small source tree on disk, a way to pack it with our writer, and checks that
// compare an archive's contents with that tree, whichever side wrote it.
class ZipInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so one missing tool skips every
        // test of this fixture, even those that don't use it.
        for (const char* tool : { "zip", "bsdtar", "python3" }) {
            if (!have(tool))
                GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        }
        // The four files cover short text, 153600 bytes of noise, 512000 bytes of repetitive text
        // and no bytes at all. The checks call noise and repetitive again with the same sizes, so
        // both must return the same bytes on every call.
        write_file(dir / "tree" / "small.txt", bytes_of("small file\n"));
        write_file(dir / "tree" / "sub" / "noise.bin", noise(150 * 1024));
        write_file(dir / "tree" / "sub" / "text.txt", repetitive(500 * 1024));
        write_file(dir / "tree" / "empty.txt", {});
    }

    void expect_tree(const std::map<std::string, Bytes>& read, const std::string& prefix = "")
    {
        // A missing name makes at() throw, which GoogleTest reports as a failure of the test.
        // Further entries in the map are ignored, so archives may also hold folder entries.
        EXPECT_TRUE(read.at(prefix + "small.txt") == bytes_of("small file\n"));
        EXPECT_TRUE(read.at(prefix + "sub/noise.bin") == noise(150 * 1024));
        EXPECT_TRUE(read.at(prefix + "sub/text.txt") == repetitive(500 * 1024));
        EXPECT_TRUE(read.at(prefix + "empty.txt").empty());
    }

    Bytes ours(zip::EntryOptions options, bool force_zip64 = false)
    {
        auto writer = zip::Writer::in_memory({ .force_zip64 = force_zip64 });
        // The order of these calls is the order of the entries, and the Python check compares the
        // name list in exactly this order. Change both together.
        EXPECT_TRUE(writer.add_directory("sub").ok());
        for (const char* name : { "small.txt", "sub/noise.bin", "sub/text.txt", "empty.txt" })
            EXPECT_TRUE(writer.add_file(name, dir / "tree" / name, options).ok());
        EXPECT_TRUE(writer.finish().ok());
        return writer.take_bytes();
    }

    // bsdtar extracts our archive; the files must match the tree.
    void expect_bsdtar_reads(const Bytes& archive)
    {
        auto path = dir / "ours.zip";
        write_file(path, archive);
        auto out = dir / "bsdtar-out";
        // One test calls this several times, and files left from an earlier round could satisfy
        // the checks below.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        // ASSERT leaves only this function; the calling test carries on with its next check.
        ASSERT_EQ(run("bsdtar -xf " + quoted(path) + " -C " + quoted(out)), 0);
        EXPECT_TRUE(read_file(out / "small.txt") == bytes_of("small file\n"));
        EXPECT_TRUE(read_file(out / "sub" / "noise.bin") == noise(150 * 1024));
        EXPECT_TRUE(read_file(out / "sub" / "text.txt") == repetitive(500 * 1024));
        EXPECT_TRUE(std::filesystem::is_regular_file(out / "empty.txt"));
    }

    // Python's zipfile checks every CRC (testzip) and the stored metadata.
    void expect_python_reads(const Bytes& archive)
    {
        auto path = dir / "ours.zip";
        write_file(path, archive);
        // A failed assert ends Python with a nonzero status, which the EXPECT below sees. The
        // upper 16 bits of external_attr hold the Unix mode: 0o40755 is a folder with 755,
        // 0o100644 a regular file with 644. 1980-01-01 is the earliest date a zip entry can hold.
        // The script goes into a file, so its quotes need no escaping for the shell.
        std::string script = "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "names = z.namelist()\n"
                             "assert names == ['sub/', 'small.txt', 'sub/noise.bin', 'sub/text.txt', 'empty.txt'], names\n"
                             "for i in z.infolist():\n"
                             "    assert i.date_time == (1980, 1, 1, 0, 0, 0), i.date_time\n"
                             "    assert (i.external_attr >> 16) == (0o40755 if i.is_dir() else 0o100644), oct(i.external_attr)\n"
                             "assert z.read('small.txt') == b'small file\\n'\n";
        write_file(dir / "check.py", bytes_of(script));
        EXPECT_EQ(run("python3 " + quoted(dir / "check.py") + " " + quoted(path)), 0);
    }

    ScratchDir dir;
};

} // namespace

TEST_F(ZipInterop, BsdtarAndPythonReadOurStoredAndDeflate)
{
    // Two layouts times two methods give four archives, each read by both tools.
    for (bool zip64 : { false, true }) {
        for (zip::EntryOptions options : { zip::EntryOptions { zip::Method::Stored, 0 }, zip::EntryOptions { zip::Method::Deflate, 6 } }) {
            SCOPED_TRACE(std::to_string(static_cast<int>(options.method)) + (zip64 ? " zip64" : ""));
            auto archive = ours(options, zip64);
            expect_bsdtar_reads(archive);
            expect_python_reads(archive);
        }
    }
}

// Python 3.11 has no Zstandard; libarchive reads method 93.
TEST_F(ZipInterop, BsdtarReadsOurZstandard)
{
    expect_bsdtar_reads(ours({ zip::Method::Zstandard, 12 }));
    expect_bsdtar_reads(ours({ zip::Method::Zstandard, 12 }, true));
}

TEST_F(ZipInterop, PythonReadsManyEntryZip64)
{
    auto writer = zip::Writer::in_memory();
    // The classic end record counts entries in 16 bits, at most 65535, so 66000 entries need ZIP64
    // without it being forced. The script reads n65999, the last one added.
    for (int i = 0; i < 66000; ++i)
        ASSERT_TRUE(writer.add_bytes(numbered("n", i), bytes_of("x"), { zip::Method::Stored, 0 }).ok());
    ASSERT_TRUE(writer.finish().ok());
    write_file(dir / "many.zip", writer.take_bytes());
    EXPECT_EQ(run("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                  "assert len(z.infolist()) == 66000; assert z.read('n65999') == b'x'\" "
                  + quoted(dir / "many.zip")),
        0);
}

TEST_F(ZipInterop, WeReadArchivesMadeByOtherTools)
{
    auto tree = quoted(dir / "tree");
    struct ToolCase {
        const char* label;
        std::string command; // writes out.zip from the tree
    };
    // The commands change into the tree before they use this path, so it has to be absolute. The
    // Python cases reach the same file as ../out.zip.
    auto out = quoted(dir / "out.zip");
    const ToolCase tools[] = {
        { "zip deflate", "cd " + tree + " && zip -q -r " + out + " ." },
        { "zip stored", "cd " + tree + " && zip -q -0 -r " + out + " ." },
        { "zip forced zip64", "cd " + tree + " && zip -q -fz -r " + out + " ." },
        { "bsdtar deflate", "cd " + tree + " && bsdtar --format zip -cf " + out + " ." },
        { "bsdtar stored", "cd " + tree + " && bsdtar --format zip --options zip:compression=store -cf " + out + " ." },
        { "python deflate", "cd " + tree + " && python3 -c \"import os, zipfile; z = zipfile.ZipFile('../out.zip', 'w', zipfile.ZIP_DEFLATED)\n"
                                           "for d, _, fs in sorted(os.walk('.')):\n"
                                           "    for f in sorted(fs): z.write(os.path.join(d, f))\n"
                                           "z.close()\"" },
        { "python forced zip64 stream", "cd " + tree + " && python3 -c \"import os, zipfile; z = zipfile.ZipFile('../out.zip', 'w', zipfile.ZIP_DEFLATED)\n"
                                                       "for d, _, fs in sorted(os.walk('.')):\n"
                                                       "    for f in sorted(fs):\n"
                                                       "        with z.open(os.path.join(d, f)[2:], 'w', force_zip64=True) as w: w.write(open(os.path.join(d, f), 'rb').read())\n"
                                                       "z.close()\"" },
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.label);
        // zip adds to an archive that already exists, so without this the entries of the previous
        // tool would still be in it.
        std::filesystem::remove(dir / "out.zip");
        ASSERT_EQ(run(tool.command), 0);
        auto read = read_all(dir / "out.zip");
        // Tools differ on a leading "./"; strip it.
        std::map<std::string, Bytes> normalised;
        // rfind with position 0 only tests the start of the name: "./sub/text.txt" becomes
        // "sub/text.txt", while "small.txt" stays as it is. A "./" folder entry ends up under the
        // empty name, which expect_tree never looks up.
        for (auto& [name, data] : read)
            normalised[name.rfind("./", 0) == 0 ? name.substr(2) : name] = data;
        expect_tree(normalised);
    }
}

// zip writing to a pipe writes data descriptors and ZIP64 local sizes.
TEST_F(ZipInterop, WeReadStreamedZipWithDataDescriptors)
{
    auto out = dir / "stream.zip";
    // The second cat keeps zip's output a pipe. Redirected straight to a file, zip could seek back
    // and fill in the sizes. The shell returns the status of the last cat, so a failure of zip
    // itself shows only when the archive is opened below.
    ASSERT_EQ(run("cat " + quoted(dir / "tree" / "sub" / "text.txt") + " | zip -q - - | cat > " + quoted(out)), 0);
    auto reader = zip::Reader::open_file(out);
    ASSERT_TRUE(reader.ok()) << reader.error().message();
    ASSERT_EQ(reader->entry_count(), 1u);
    // Bit 3 says that the CRC and sizes follow the data. Checking it makes sure the pipe had its
    // effect; an ordinary archive would otherwise pass without testing this path.
    EXPECT_NE(reader->entry(0).flags & 0x0008, 0); // data descriptor present
    auto data = reader->extract_to_memory(0);
    ASSERT_TRUE(data.ok()) << data.error().message();
    EXPECT_TRUE(*data == repetitive(500 * 1024));
}

TEST_F(ZipInterop, PythonDecodesOurNonAsciiNamesAsUtf8)
{
    auto writer = zip::Writer::in_memory();
    ASSERT_TRUE(writer.add_bytes("files/caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC.txt", bytes_of("x"), { zip::Method::Deflate, 6 }).ok());
    ASSERT_TRUE(writer.finish().ok());
    write_file(dir / "names.zip", writer.take_bytes());
    EXPECT_EQ(run("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                  "assert z.namelist() == ['files/caf\\u00e9/\\u65e5\\u672c.txt'], z.namelist()\" "
                  + quoted(dir / "names.zip")),
        0);
}
