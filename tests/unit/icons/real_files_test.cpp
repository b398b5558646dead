// Icons of real PE files that no one here wrote (Debian's Wine build), checked against
// icoutils: wrestool takes the resources out of the file, icotool turns each image into a
// PNG. Skipped when either is missing.
#include "icon_fixtures.h"
#include "icons/extract.h"
#include "icons/icon_image.h"
#include "icons/png_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

using namespace vendelo::icons;
using namespace icon_test;
namespace fs = std::filesystem;

namespace {

const fs::path wine_dir = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";
const char* const wine_files[] = { "notepad.exe", "winemine.exe", "regedit.exe", "wordpad.exe", "winecfg.exe",
    "cmd.exe", "taskmgr.exe", "shell32.dll", "user32.dll", "comctl32.dll" };

// Single quotes keep the shell from splitting a path at its spaces or expanding characters in it.
// The text must hold no single quote itself, since that would end the quoting.
std::string quote(const std::string& text) { return "'" + text + "'"; }

// The shell's command -v exits with 0 only when it finds the name, so the exit status is the
// answer and its output is thrown away.
bool have_tool(const char* name) { return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0; }

// Collects what the command writes to standard output. A non-zero exit gives nothing even when
// output has already arrived, so callers never work on the partial result of a failed tool.
std::optional<std::string> run(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buffer[65536];
    std::size_t got;
    // Appending by count rather than as a C string keeps zero bytes, which raw icon data is full
    // of.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return out;
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The parts of a 14-byte group entry that the tests need: size and depth to choose an image, id to
// fetch it with icon_resource.
struct GroupEntry {
    std::uint32_t width, height;
    std::uint16_t bits;
    std::uint16_t id;
};

struct FirstGroup {
    std::vector<GroupEntry> entries;
};

// The first icon group as wrestool lists it: its name and language, then its raw entries.
std::optional<FirstGroup> first_group(const fs::path& file)
{
    auto listing = run("wrestool -l -t14 " + quote(file.string()) + " 2>/dev/null");
    if (!listing)
        return std::nullopt;
    std::smatch match;
    // The optional quote is captured because it tells a text name from a number. The search stops
    // at its first match, which makes this the first group listed.
    static const std::regex line(R"(--name=('?)([^' ]+)'? --language=(\d+))");
    if (!std::regex_search(*listing, match, line))
        return std::nullopt;
    // wrestool wants + before a text name and - before a number: 'MAIN' becomes +MAIN, and 1
    // becomes -1.
    std::string name = (match[1].length() ? "+" : "-") + match[2].str();
    auto raw = run("wrestool -x --raw -t14 -n " + quote(name) + " -L " + match[3].str() + " " + quote(file.string()));
    if (!raw || raw->size() < 6)
        return std::nullopt;
    Bytes group = bytes_of(*raw);
    FirstGroup out;
    // The header is 6 bytes long, with the entry count in its last two, low byte first.
    std::size_t count = group[4] | (group[5] << 8);
    // The count comes from the file, so the bytes really present limit it too: with a count of 3
    // and 34 bytes, two entries end at 6 + 28 = 34 and the third, ending at 48, is not read.
    for (std::size_t i = 0; i < count && 6 + 14 * (i + 1) <= group.size(); ++i) {
        const std::uint8_t* e = group.data() + 6 + 14 * i;
        // Width and height have one byte each, so 256 cannot be stored and is written as 0.
        out.entries.push_back({ e[0] ? e[0] : 256u, e[1] ? e[1] : 256u, static_cast<std::uint16_t>(e[6] | (e[7] << 8)),
            static_cast<std::uint16_t>(e[12] | (e[13] << 8)) });
    }
    return out;
}

std::optional<Bytes> icon_resource(const fs::path& file, std::uint16_t id)
{
    auto raw = run("wrestool -x --raw -t3 -n -" + std::to_string(id) + " " + quote(file.string()));
    if (!raw)
        return std::nullopt;
    return bytes_of(*raw);
}

// icotool's PNG of one image, put alone into an .ico file.
std::optional<Decoded> icotool_image(const TempDir& temp, const GroupEntry& entry, const Bytes& image)
{
    auto ico = temp.write("one.ico", ico_file({ { entry.width, entry.height, entry.bits, image } }));
    fs::path png = temp.path() / "one.png";
    // Both names are reused for each image. Without this, a run in which icotool writes no file
    // could leave the previous picture to be compared.
    fs::remove(png);
    if (!run("icotool -x -o " + quote(png.string()) + " " + quote(ico.string()) + " 2>&1"))
        return std::nullopt;
    return decode(read_file(png));
}

// Equal sizes, equal alpha everywhere, equal colour wherever a pixel shows.
void expect_same_picture(const Decoded& ours, const Decoded& theirs, const std::string& label)
{
    // The loop indexes both pixel lists with one counter, so sizes must agree first. A failed
    // ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(ours.width, theirs.width) << label;
    ASSERT_EQ(ours.height, theirs.height) << label;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
        Rgba a = ours.pixels[i], b = theirs.pixels[i];
        // Colour under zero alpha is invisible and decoders may differ there: (10, 20, 30, 0)
        // equals (0, 0, 0, 0) here, while any difference in alpha counts.
        if (a.a != b.a || (a.a != 0 && (a.r != b.r || a.g != b.g || a.b != b.b)))
            ++differing;
    }
    EXPECT_EQ(differing, 0u) << label;
}

struct WineFile {
    std::string name;
    fs::path file;
    FirstGroup group;
};

// SetUp skips the test before its body runs when the folder or a tool is missing, so the bodies
// can take both for granted. Single files may still be absent, which present_files passes over.
class WineFiles : public testing::Test {
protected:
    // The expected files that are present, each with its first icon group.
    std::vector<WineFile> present_files()
    {
        std::vector<WineFile> files;
        for (const char* name : wine_files) {
            fs::path file = wine_dir / name;
            if (!fs::exists(file))
                continue;
            auto group = first_group(file);
            // A file that is there but yields no group is a failure, not a skip. EXPECT lets the
            // remaining files be checked, and the condition below keeps the empty group out, since
            // a test reads entries[0].
            EXPECT_TRUE(group && !group->entries.empty()) << name;
            if (group && !group->entries.empty())
                files.push_back({ name, file, *group });
        }
        return files;
    }

    void SetUp() override
    {
        if (!fs::is_directory(wine_dir))
            GTEST_SKIP() << "no PE files at " << wine_dir << " (Debian package libwine; scripts/setup installs it)";
        if (!have_tool("wrestool") || !have_tool("icotool"))
            GTEST_SKIP() << "wrestool and icotool not found (Debian package icoutils; scripts/setup installs it)";
    }
};

// The whole path: the image a 256 request picks from the first group, as a PNG.
TEST_F(WineFiles, ExtractedIconMatchesIcoutils)
{
    TempDir temp;
    int checked = 0;
    for (const auto& [name, file, group] : present_files()) {
        const GroupEntry* best = &group.entries[0];
        for (const auto& entry : group.entries) {
            // The tuple compares width first, then height, then depth: 256 at 8 bits beats 48 at
            // 32, and between two of 48 the deeper one wins. On a full tie the earlier entry
            // stays.
            if (std::tie(entry.width, entry.height, entry.bits) > std::tie(best->width, best->height, best->bits))
                best = &entry;
        }
        auto image = icon_resource(file, best->id);
        ASSERT_TRUE(image) << name;
        auto theirs = icotool_image(temp, *best, *image);
        ASSERT_TRUE(theirs) << name;
        auto png = extract_icon_png(file);
        ASSERT_TRUE(png) << name;
        auto ours = decode(*png);
        ASSERT_TRUE(ours) << name;
        expect_same_picture(*ours, *theirs, name);
        ++checked;
    }
    // With no file checked the loop asserts nothing, and the test would otherwise count as passed.
    if (checked == 0)
        GTEST_SKIP() << "none of the expected files are in " << wine_dir;
}

// Every image of each first group, PNG and DIB of every depth, decoded as the shell draws it.
TEST_F(WineFiles, EveryImageOfTheGroupMatchesIcoutils)
{
    TempDir temp;
    int checked_dib = 0;
    for (const auto& [name, file, group] : present_files()) {
        for (const auto& entry : group.entries) {
            std::string label = name + " icon " + std::to_string(entry.id);
            auto image = icon_resource(file, entry.id);
            ASSERT_TRUE(image) << label;
            auto theirs = icotool_image(temp, entry, *image);
            ASSERT_TRUE(theirs) << label;
            auto bitmap = decode_icon_image(*image, IconAlpha::Drawn);
            ASSERT_TRUE(bitmap) << label;
            auto png = bitmap_to_png(*bitmap);
            ASSERT_TRUE(png) << label;
            auto ours = decode(*png);
            ASSERT_TRUE(ours) << label;
            expect_same_picture(*ours, *theirs, label);
            // Only images without a PNG signature are counted, because a set made up of PNGs alone
            // would leave the DIB decoding untried; the test then reports a skip.
            checked_dib += has_png_signature(*image) ? 0 : 1;
        }
    }
    if (checked_dib == 0)
        GTEST_SKIP() << "no DIB images found in " << wine_dir;
}

} // namespace
