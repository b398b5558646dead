// Damaged and hostile files: each gives nothing (or, where the damage leaves the icon
// readable, the same icon), never a crash, a read outside the file or an unbounded allocation.
#include "icon_fixtures.h"
#include "icons/byte_source.h"
#include "icons/extract.h"
#include "icons/icon_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace vendelo::icons;
using namespace icon_test;

namespace {

// One 8-bit 32 x 32 image with its mask: RT_ICON 1 (resource 0) and its group (resource 1).
PeFile base_pe()
{
    // The palette takes 2 x 4 bytes, so the image is 40 header bytes, 8 palette bytes, 32 x 32
    // index bytes and 32 x 4 mask bytes, 1200 in all. The damages below count on this layout, for
    // instance when they cut the data at 40 + 8 + 500. Two alternating colours and one masked
    // column make a wrong offset or a lost mask show up in the PNG.
    DibSpec spec;
    spec.width = spec.height = 32;
    spec.bits = 8;
    spec.palette = { { 1, 2, 3, 0 }, { 200, 100, 50, 0 } };
    spec.index = [](std::uint32_t x, std::uint32_t y) { return (x + y) % 2; };
    spec.masked = [](std::uint32_t x, std::uint32_t) { return x == 0; };
    return pe_with_icon({ { 32, 32, 8, dib_image(spec) } });
}

// These helpers turn the fixture's recorded positions into file offsets. They hold only for
// base_pe's order, with the icon image as resource 0 and the group as resource 1.
std::size_t icon_image_at(const PeFile& pe) { return pe.data_at[0]; }
std::size_t group_at(const PeFile& pe) { return pe.data_at[1]; }
// The directory count is the 4 bytes just before the data directories, and the resource entry is
// the third of them: 4 + 2 x 8 = 20 bytes back.
std::size_t count_at(const PeFile& pe) { return pe.resource_entry_at - 20; }
// A section header is 40 bytes, so this is the second one, .rsrc. Its virtual size is at +8, its
// raw size at +16 and its raw data offset at +20.
std::size_t rsrc_section_at(const PeFile& pe) { return pe.sections_at + 40; }

// SameIcon is for a damaged field that the icon can still be read without; the PNG must then match
// the undamaged one byte for byte.
enum class Expect { Nothing,
    SameIcon };

// One table row: apply edits a fresh fixture in place, and label names the row when an expectation
// fails.
struct Damage {
    const char* label;
    std::function<void(PeFile&)> apply;
    Expect expect = Expect::Nothing;
};

// Each row breaks one thing in an otherwise valid file, so a wrong answer points at a single check
// in the reader. The undamaged file has to give an icon first, or the rows expecting nothing would
// pass for no reason.
TEST(DamagedPe, EachDamageGivesNothingOrTheSameIcon)
{
    auto original = icon_png_from_bytes(base_pe().bytes);
    ASSERT_TRUE(original);
    const Damage damages[] = {
        { "e_lfanew past the end", [](PeFile& p) { put32(p.bytes, 0x3c, static_cast<std::uint32_t>(p.bytes.size())); } },
        { "e_lfanew all ones", [](PeFile& p) { put32(p.bytes, 0x3c, 0xffffffffu); } },
        { "PE signature", [](PeFile& p) { p.bytes[p.pe_at + 1] = 'X'; } },
        { "optional header magic", [](PeFile& p) { put16(p.bytes, p.optional_at, 0x107); } },
        { "optional header too short for the resource entry", [](PeFile& p) { put16(p.bytes, p.pe_at + 20, 100); } },
        { "optional header size past the end", [](PeFile& p) { put16(p.bytes, p.pe_at + 20, 0xffff); } },
        { "only two data directories", [](PeFile& p) { put32(p.bytes, count_at(p), 2); } },
        { "65535 sections", [](PeFile& p) { put16(p.bytes, p.pe_at + 6, 0xffff); } },
        { "no sections", [](PeFile& p) { put16(p.bytes, p.pe_at + 6, 0); } },
        { "resource RVA outside every section", [](PeFile& p) { put32(p.bytes, p.resource_entry_at, 0x900000); } },
        { "resource RVA in memory-only tail of a section", [](PeFile& p) {
             // Address 0x1400 is 0x400 into a section mapped at 0x1000: below the virtual size
             // 0x800 but beyond the raw size 0x200, so no byte of the file backs it.
             put32(p.bytes, p.sections_at + 8, 0x800); // .text: virtual 0x800, raw 0x200
             put32(p.bytes, p.resource_entry_at, 0x1400);
         } },
        { "resource section raw data past the end", [](PeFile& p) { put32(p.bytes, rsrc_section_at(p) + 20, 0x7ffffff0); } },
        { "resource section raw size all ones", [](PeFile& p) { put32(p.bytes, rsrc_section_at(p) + 16, 0xffffffffu); }, Expect::SameIcon },
        { "root directory with 131070 entries", [](PeFile& p) {
             // A directory counts its named entries at +12 and its numbered ones at +14. Both at
             // 65535 make 131070 entries, far more than the section holds.
             put16(p.bytes, p.root_at + 12, 0xffff);
             put16(p.bytes, p.root_at + 14, 0xffff);
         } },
        { "group type points back at the root", [](PeFile& p) { put32(p.bytes, p.type_entry_at[1] + 4, 0x80000000u); } },
        { "group name points back at the root", [](PeFile& p) { put32(p.bytes, p.name_dir_at[1] + 20, 0x80000000u); } },
        { "icon name points at the group type directory", [](PeFile& p) {
             // An entry's target is at +20: 16 bytes of directory header plus 4 into the first
             // entry. The high bit marks a subdirectory, and the rest is an offset from the start
             // of the resource section.
             put32(p.bytes, p.name_dir_at[0] + 20, 0x80000000u | static_cast<std::uint32_t>(p.name_dir_at[1] - p.rsrc_at));
         } },
        { "language entry marked as a directory", [](PeFile& p) {
             // The language level should lead to a data entry. Here it leads back to its own
             // directory, so a reader that follows every directory bit would never finish.
             put32(p.bytes, p.language_dir_at[1] + 20, 0x80000000u | static_cast<std::uint32_t>(p.language_dir_at[1] - p.rsrc_at));
         } },
        { "type entry not a directory", [](PeFile& p) { put32(p.bytes, p.type_entry_at[1] + 4, 0x10); } },
        { "directory offset past the section", [](PeFile& p) { put32(p.bytes, p.type_entry_at[1] + 4, 0xfffffff0u); } },
        { "icon data size all ones", [](PeFile& p) { put32(p.bytes, p.data_entry_at[0] + 4, 0xffffffffu); } },
        { "icon data size zero", [](PeFile& p) { put32(p.bytes, p.data_entry_at[0] + 4, 0); } },
        { "icon data RVA outside every section", [](PeFile& p) { put32(p.bytes, p.data_entry_at[0], 0x50000000); } },
        { "icon data running past its section", [](PeFile& p) { put32(p.bytes, p.data_entry_at[0] + 4, 0x10000); } },
        { "icon data running past its section's raw data into bytes the file has", [](PeFile& p) {
             // A copy of the image where the section's raw data ends, cut in half by a smaller raw size.
             std::size_t size = le32(p.bytes.data() + p.data_entry_at[0] + 4);
             // Still the original raw size. It is kept because the steps below need the old end of
             // the section after the header has been changed.
             std::uint32_t raw = le32(p.bytes.data() + rsrc_section_at(p) + 16);
             // The section has to be the last thing in the file, so that bytes appended to the
             // file start exactly where its raw data ends.
             ASSERT_EQ(p.bytes.size(), p.rsrc_at + raw);
             // Copied out first, because inserting a vector's own range into itself is not allowed
             // and growing it could move the bytes being read.
             Bytes image(p.bytes.begin() + static_cast<long>(icon_image_at(p)),
                 p.bytes.begin() + static_cast<long>(icon_image_at(p) + size));
             p.bytes.insert(p.bytes.end(), image.begin(), image.end());
             // The data entry holds an address, not a file offset. rsrc_rva + raw is the address
             // of the first appended byte.
             put32(p.bytes, p.data_entry_at[0], p.rsrc_rva + raw);
             // The raw size now covers only half of the copy, 600 of 1200 bytes, while the virtual
             // size set next covers all of it. The icon therefore fits its section in memory and
             // its bytes are in the file, yet the section does not own the second half, and the
             // reader must refuse it.
             put32(p.bytes, rsrc_section_at(p) + 16, raw + static_cast<std::uint32_t>(size / 2));
             put32(p.bytes, rsrc_section_at(p) + 8, raw + static_cast<std::uint32_t>(size));
         } },
        { "group names a missing icon", [](PeFile& p) { put16(p.bytes, group_at(p) + 6 + 12, 99); } },
        { "group of cursors", [](PeFile& p) { put16(p.bytes, group_at(p) + 2, 2); } },
        { "group with no entries", [](PeFile& p) { put16(p.bytes, group_at(p) + 4, 0); } },
        { "image width 0", [](PeFile& p) { put32(p.bytes, icon_image_at(p) + 4, 0); } },
        { "image width 65535", [](PeFile& p) { put32(p.bytes, icon_image_at(p) + 4, 0xffff); } },
        { "image width negative", [](PeFile& p) { put32(p.bytes, icon_image_at(p) + 4, 0xffffffe0u); } },
        { "image height huge", [](PeFile& p) { put32(p.bytes, icon_image_at(p) + 8, 0x7ffffffe); } },
        { "image height negative", [](PeFile& p) { put32(p.bytes, icon_image_at(p) + 8, 0xffffffc0u); } },
        { "image height 1 (no rows)", [](PeFile& p) { put32(p.bytes, icon_image_at(p) + 8, 1); } },
        { "7 bits per pixel", [](PeFile& p) { put16(p.bytes, icon_image_at(p) + 14, 7); } },
        { "run-length compressed", [](PeFile& p) { put32(p.bytes, icon_image_at(p) + 16, 1); } },
        { "palette of 300 colours", [](PeFile& p) { put32(p.bytes, icon_image_at(p) + 32, 300); } },
        { "palette pushing the rows past the data", [](PeFile& p) { put32(p.bytes, icon_image_at(p) + 32, 256); } },
        { "header size 0", [](PeFile& p) { put32(p.bytes, icon_image_at(p), 0); } },
        { "header size all ones", [](PeFile& p) { put32(p.bytes, icon_image_at(p), 0xffffffffu); } },
        { "colour rows cut short", [](PeFile& p) { put32(p.bytes, p.data_entry_at[0] + 4, 40 + 8 + 500); } },
    };
    for (const auto& damage : damages) {
        // Built anew for each row, so that damages never add up.
        auto pe = base_pe();
        damage.apply(pe);
        auto png = icon_png_from_bytes(pe.bytes);
        // png and original are both optionals, so the SameIcon comparison also fails when no icon
        // comes back.
        if (damage.expect == Expect::Nothing)
            EXPECT_FALSE(png) << damage.label;
        else
            EXPECT_EQ(png, original) << damage.label;
    }
}

// Cuts the file at every length from 0 up to one byte short of the whole, so each header, table
// and image is at some point missing its last byte.
TEST(DamagedPe, EveryTruncationGivesNothingOrTheSameIcon)
{
    auto pe = base_pe();
    auto original = icon_png_from_bytes(pe.bytes);
    ASSERT_TRUE(original);
    // Past the end of the last resource's data only section padding is cut.
    std::size_t needed = 0;
    // Finds where the furthest resource ends in the file: its start plus the size from its data
    // entry. The maximum is taken so that the result does not depend on the order in which the
    // resources are laid out.
    for (std::size_t i = 0; i < pe.data_at.size(); ++i)
        needed = std::max(needed, pe.data_at[i] + le32(pe.bytes.data() + pe.data_entry_at[i] + 4));
    // Without padding after the last resource, the branch for a harmless cut would never run.
    ASSERT_LT(needed, pe.bytes.size());
    for (std::size_t length = 0; length < pe.bytes.size(); ++length) {
        Bytes cut(pe.bytes.begin(), pe.bytes.begin() + static_cast<std::ptrdiff_t>(length));
        auto png = icon_png_from_bytes(cut);
        // Below needed some resource byte is missing, so no icon may come back. From there on both
        // refusing and reading are accepted, since the section header still claims the padding
        // that was cut, but an icon that does come back must be the original.
        if (length < needed) {
            EXPECT_FALSE(png) << length;
        } else if (png) {
            EXPECT_EQ(*png, *original) << length;
        }
    }
}

// The PNG sits inside a valid PE, so that only the image itself can be the reason for refusing it.
TEST(DamagedPng, BadOrOversizedPngImagesGiveNothing)
{
    // The group entry says 256 x 256 for every image, whatever the PNG's real size. The 64 x 64
    // image accepted below shows that this mismatch alone is no reason for refusal.
    auto pe_with_png = [](const Bytes& png) { return pe_with_icon({ { 256, 256, 32, png } }).bytes; };
    Bytes good = png_file(64, 64, Rgba { 9, 9, 9, 255 });
    ASSERT_TRUE(icon_png_from_bytes(pe_with_png(good)));
    Bytes corrupt = good;
    // XOR with a non-zero value is sure to change the byte, and the length stays the same, so this
    // differs from the truncated case.
    corrupt[corrupt.size() / 2] ^= 0x55;
    // The first 8 bytes are the PNG signature: enough to be taken for a PNG, with no header chunk
    // after it.
    Bytes signature_only(good.begin(), good.begin() + 8);
    // The oversized images are long on one side only and have very few pixels, 1025 x 2 and 1 x
    // 1100, so a limit on the pixel count alone would let them through.
    const std::pair<const char*, Bytes> cases[] = {
        { "wider than the limit", png_file(1025, 2, Rgba { 1, 1, 1, 255 }) },
        { "taller than the limit", png_file(1, 1100, Rgba { 1, 1, 1, 255 }) },
        { "cut in half", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)) },
        { "corrupt compressed data", corrupt },
        { "signature only", signature_only },
    };
    for (const auto& [label, png] : cases)
        EXPECT_FALSE(icon_png_from_bytes(pe_with_png(png))) << label;
}

// An ICO file has a 6-byte header, with the reserved word at 0 and the count at 4, and then
// 16-byte entries with the image size at +8 and its offset at +12. Hence the 6 + 8 and 6 + 12
// below.
TEST(DamagedIco, EachDamageGivesNothing)
{
    const std::pair<const char*, std::function<void(Bytes&)>> damages[] = {
        { "65535 entries", [](Bytes& b) { put16(b, 4, 0xffff); } },
        { "image offset past the end", [](Bytes& b) { put32(b, 6 + 12, static_cast<std::uint32_t>(b.size())); } },
        { "image size all ones", [](Bytes& b) { put32(b, 6 + 8, 0xffffffffu); } },
        { "image size past the end", [](Bytes& b) { put32(b, 6 + 8, static_cast<std::uint32_t>(b.size())); } },
        { "offset and size wrapping around", [](Bytes& b) {
             // In 32 bits 0xfffffff0 + 0x20 wraps to 0x10, which is inside the file. The end has
             // to be computed in a wider type or compared by subtraction.
             put32(b, 6 + 12, 0xfffffff0u);
             put32(b, 6 + 8, 0x20);
         } },
        { "reserved word set", [](Bytes& b) { put16(b, 0, 1); } },
    };
    for (const auto& [label, damage] : damages) {
        Bytes ico = ico_file({ solid_dib({ 1, 2, 3, 255 }, 16, 8) });
        // Checked before every damage, so that the refusal afterwards can only come from the
        // damage.
        ASSERT_TRUE(icon_png_from_bytes(ico));
        damage(ico);
        EXPECT_FALSE(icon_png_from_bytes(ico)) << label;
    }
}

// A source that claims to be 8 GiB (zeros after the real bytes) and records the largest
// read asked of it: absurd sizes in the file must not turn into absurd reads.
class HugeSource final : public ByteSource {
public:
    explicit HugeSource(Bytes bytes) : m_bytes(std::move(bytes)) {}
    // Two 32-bit values add up to less than 8 GiB, so an offset plus a size taken from the file
    // never passes this end. Comparing with size() therefore cannot reject the claims, and only a
    // cap on the read itself can.
    std::uint64_t size() const override { return 8ull << 30; }
    std::uint64_t largest_read = 0;

protected:
    // Never fails, so the reader cannot be stopped by a failed read. The real bytes are laid over
    // zeros, and the offset is checked first because the subtraction would wrap beyond the end of
    // m_bytes.
    bool read_exactly(std::uint64_t offset, std::uint8_t* out, std::size_t length) const override
    {
        // The override has to be const, yet it must record the length. The cast is valid because
        // the test's source object is not const itself.
        const_cast<HugeSource*>(this)->largest_read = std::max<std::uint64_t>(largest_read, length);
        std::memset(out, 0, length);
        if (offset < m_bytes.size())
            std::memcpy(out, m_bytes.data() + offset, std::min<std::uint64_t>(length, m_bytes.size() - offset));
        return true;
    }

private:
    Bytes m_bytes;
};

// Calls read_icon directly, since the byte-based entry point used above could not pretend to be
// larger than its data.
TEST(HostileSizes, ReadsStayBoundedWhateverTheFileClaims)
{
    auto huge_pe = base_pe();
    // The section's raw and virtual sizes are raised together with the icon's own size, so that
    // the huge icon still fits its section and is not refused for running out of it.
    put32(huge_pe.bytes, rsrc_section_at(huge_pe) + 16, 0xffffffffu);
    put32(huge_pe.bytes, rsrc_section_at(huge_pe) + 8, 0xffffffffu);
    put32(huge_pe.bytes, huge_pe.data_entry_at[0] + 4, 0xfffffff0u);
    auto huge_ico = ico_file({ solid_dib({ 1, 2, 3, 255 }) });
    put32(huge_ico, 6 + 8, 0xfffffff0u);
    const std::pair<const char*, Bytes> cases[] = { { "PE", huge_pe.bytes }, { "ICO", huge_ico } };
    for (const auto& [label, bytes] : cases) {
        HugeSource source(bytes);
        EXPECT_FALSE(read_icon(source)) << label;
        // Shows that the reader went through this source at all; otherwise the upper bound would
        // hold trivially.
        EXPECT_GT(source.largest_read, 0u) << label;
        // 16u << 20 is 16 MiB, far below the nearly 4 GiB that the files claim.
        EXPECT_LE(source.largest_read, 16u << 20) << label;
    }
}

} // namespace
