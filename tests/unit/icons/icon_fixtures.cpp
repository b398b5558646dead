/*
 * Assembles icon data byte by byte in little-endian order, so tests can vary any field without
 * binary samples. The pieces nest: a DIB or PNG becomes the data of an IconImage, a list of those
 * becomes an .ico file or a group directory, and pe_file wraps resources in a two-section
 * executable. Bytes are either appended at the end or patched into space that already exists,
 * which is how offsets known only later are filled in. pe_file also records file offsets, so a
 * test can overwrite one field of a finished file.
 */
#include "icon_fixtures.h"

#include <fstream>
#include <iterator>
#include <map>
#include <png.h>
#include <stdexcept>
#include <unistd.h>

namespace icon_test {

// Patches existing bytes and never grows the buffer: at() throws std::out_of_range when the
// position lies beyond the end.
void put16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

namespace {

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
void append16(Bytes& to, std::uint16_t v)
{
    to.push_back(static_cast<std::uint8_t>(v));
    to.push_back(static_cast<std::uint8_t>(v >> 8));
}
void append32(Bytes& to, std::uint32_t v)
{
    append16(to, static_cast<std::uint16_t>(v));
    append16(to, static_cast<std::uint16_t>(v >> 16));
}
void pad_to(Bytes& bytes, std::size_t multiple)
{
    while (bytes.size() % multiple)
        bytes.push_back(0);
}

} // namespace

// The result starts at the info header, with no bitmap file header, as icon entries store it.
// spec.index must be set for depths up to 8 and spec.colour for 24 and 32, since calling an empty
// std::function throws.
Bytes dib_image(const DibSpec& spec)
{
    Bytes out;
    std::uint32_t palette_size = spec.bits <= 8 ? static_cast<std::uint32_t>(spec.palette.size()) : 0;
    append32(out, 40);
    append32(out, spec.width);
    // Icon DIBs count colour and mask rows together, so 16 is stored as 32. The height is doubled
    // even when with_mask is false.
    append32(out, spec.height * 2);
    append16(out, 1);
    append16(out, spec.bits);
    append32(out, 0); // BI_RGB
    append32(out, 0);
    append32(out, 0);
    append32(out, 0);
    // Tells a reader where the pixels start when the palette is short: 2 colours at 8 bits put
    // them at 40 + 2 * 4 = 48.
    append32(out, palette_size);
    append32(out, 0);
    for (std::uint32_t i = 0; i < palette_size; ++i) {
        const Rgba& c = spec.palette[i];
        out.insert(out.end(), { c.b, c.g, c.r, 0 });
    }
    // Rows are rounded up to whole 32-bit words. 33 pixels at 24 bits need 99 bytes and take 100;
    // at 1 bit they need 5 and take 8.
    std::size_t row_bytes = (std::size_t { spec.width } * spec.bits + 31) / 32 * 4;
    for (std::uint32_t row = 0; row < spec.height; ++row) {
        std::uint32_t y = spec.height - 1 - row; // bottom-up
        Bytes line(row_bytes, 0);
        for (std::uint32_t x = 0; x < spec.width; ++x) {
            if (spec.bits <= 8) {
                // The leftmost pixel goes into the highest bits. At 4 bits, x = 2 gives bit 8 and
                // a shift of 4, the high half of byte 1; x = 3 gives bit 12 and a shift of 0, the
                // low half. An index that needs more than spec.bits bits would spill into its
                // neighbour or be cut off.
                std::uint32_t bit = x * spec.bits;
                line[bit / 8] |= static_cast<std::uint8_t>(spec.index(x, y) << (8 - spec.bits - bit % 8));
            } else {
                Rgba c = spec.colour(x, y);
                std::size_t at = std::size_t { x } * (spec.bits / 8);
                line[at] = c.b;
                line[at + 1] = c.g;
                line[at + 2] = c.r;
                if (spec.bits == 32)
                    line[at + 3] = c.a;
            }
        }
        append(out, line);
    }
    if (spec.with_mask) {
        std::size_t mask_row = (std::size_t { spec.width } + 31) / 32 * 4;
        for (std::uint32_t row = 0; row < spec.height; ++row) {
            std::uint32_t y = spec.height - 1 - row;
            Bytes line(mask_row, 0);
            for (std::uint32_t x = 0; x < spec.width; ++x) {
                // A set bit marks a transparent pixel. Without a masked function the rows stay
                // zero, so the mask is present but hides nothing.
                if (spec.masked && spec.masked(x, y))
                    line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
            append(out, line);
        }
    }
    return out;
}

Bytes png_file(std::uint32_t width, std::uint32_t height, const std::function<Rgba(std::uint32_t, std::uint32_t)>& colour)
{
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            Rgba c = colour(x, y);
            rgba.insert(rgba.end(), { c.r, c.g, c.b, c.a });
        }
    }
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed, which the second call then gets as
    // its capacity. The stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("png size");
    Bytes png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("png write");
    // The second call sets size to the bytes really written, so anything spare is dropped.
    png.resize(size);
    return png;
}

Bytes png_file(std::uint32_t width, std::uint32_t height, Rgba colour)
{
    return png_file(width, height, [colour](std::uint32_t, std::uint32_t) { return colour; });
}

IconImage solid_dib(Rgba colour, std::uint32_t side, std::uint16_t bits)
{
    // Fills in both ways of giving a pixel, so one spec serves every depth: dib_image uses the
    // palette with index 0 up to 8 bits and the colour function above. The alpha survives only at
    // 32 bits.
    DibSpec spec;
    spec.width = spec.height = side;
    spec.bits = bits;
    spec.colour = [colour](std::uint32_t, std::uint32_t) { return colour; };
    spec.palette = { colour };
    spec.index = [](std::uint32_t, std::uint32_t) { return 0u; };
    return { side, side, bits, dib_image(spec) };
}

namespace {

void append_entry_head(Bytes& out, const IconImage& image)
{
    out.push_back(static_cast<std::uint8_t>(image.width >= 256 ? 0 : image.width));
    out.push_back(static_cast<std::uint8_t>(image.height >= 256 ? 0 : image.height));
    // Colour count, which fits the byte only below 8 bits: 4 bits gives 16, while 8 bits and more
    // give 0.
    out.push_back(image.bits < 8 ? static_cast<std::uint8_t>(1u << image.bits) : 0);
    out.push_back(0);
    append16(out, 1);
    append16(out, image.bits);
    append32(out, static_cast<std::uint32_t>(image.data.size()));
}

// Six bytes: a reserved zero, type 1 for icons, and the number of entries that follow.
Bytes directory_header(std::size_t count)
{
    Bytes out;
    append16(out, 0);
    append16(out, 1);
    append16(out, static_cast<std::uint16_t>(count));
    return out;
}

} // namespace

// Only sizes, depths and byte counts come from the images; the pixels are found through the ids.
// The caller has to add icon resources with matching ids.
Bytes group_directory(const std::vector<IconImage>& images, std::uint16_t first_id)
{
    Bytes out = directory_header(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        append_entry_head(out, images[i]);
        append16(out, static_cast<std::uint16_t>(first_id + i));
    }
    return out;
}

Bytes ico_file(const std::vector<IconImage>& images)
{
    Bytes out = directory_header(images.size());
    // Image data starts after the header and all entries, so with two images the first lies at 6 +
    // 32 = 38 and the second at 38 plus the first one's size. The data loop must keep the entry
    // order for these offsets to hold.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const auto& image : images) {
        append_entry_head(out, image);
        append32(out, offset);
        offset += static_cast<std::uint32_t>(image.data.size());
    }
    for (const auto& image : images)
        append(out, image.data);
    return out;
}

PeFile pe_file(const std::vector<Resource>& resources, bool pe32_plus)
{
    // The tree: types in order of first use, names in order of first use within a type,
    // languages in input order.
    struct Name {
        // Points into the caller's vector, which stays unchanged for the whole call.
        const Resource* first;
        std::vector<std::size_t> members; // indexes into resources
    };
    struct Type {
        std::uint32_t type;
        std::vector<Name> names;
    };
    std::vector<Type> types;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        // Used only within this pass, because adding another type may move the elements of types.
        Type* type = nullptr;
        for (auto& t : types)
            if (t.type == r.type)
                type = &t;
        if (!type)
            type = &types.emplace_back(Type { r.type, {} });
        Name* name = nullptr;
        // Two string names match by text alone and their ids are ignored; numbered names match by
        // id.
        for (auto& n : type->names)
            if (n.first->name == r.name && (r.name.empty() ? n.first->id == r.id : true))
                name = &n;
        if (!name)
            name = &type->names.emplace_back(Name { &r, {} });
        name->members.push_back(i);
    }

    PeFile pe;
    constexpr std::uint32_t rsrc_rva = 0x2000;
    constexpr std::size_t headers_size = 0x400;
    constexpr std::size_t text_raw_size = 0x200;
    pe.rsrc_rva = rsrc_rva;
    pe.rsrc_at = headers_size + text_raw_size;
    pe.type_entry_at.resize(types.size());
    pe.name_dir_at.resize(types.size());
    pe.language_dir_at.resize(resources.size());
    pe.data_entry_at.resize(resources.size());
    pe.data_at.resize(resources.size());

    // Resource section: directories, data entries, name strings, then data.
    Bytes rsrc;
    // Reserves a zeroed directory with its 8-byte entries and returns its offset within the
    // section. An offset stays valid while rsrc grows, where a pointer would not.
    auto directory = [&](std::size_t named, std::size_t ids) {
        std::size_t at = rsrc.size();
        rsrc.resize(at + 16 + 8 * (named + ids));
        put16(rsrc, at + 12, static_cast<std::uint16_t>(named));
        put16(rsrc, at + 14, static_cast<std::uint16_t>(ids));
        return at;
    };
    std::size_t root = directory(0, types.size());
    pe.root_at = pe.rsrc_at + root;
    std::vector<std::size_t> name_dirs(types.size());
    for (std::size_t t = 0; t < types.size(); ++t) {
        std::size_t named = 0;
        for (const auto& n : types[t].names)
            named += n.first->name.empty() ? 0 : 1;
        // The two counts do not reorder anything: entries stay in input order, which the tests on
        // group order rely on.
        name_dirs[t] = directory(named, types[t].names.size() - named);
        put32(rsrc, root + 16 + 8 * t, types[t].type);
        // The high bit marks the target as another directory rather than a data entry. Offsets
        // inside the tree count from the start of the section, while those kept in pe count from
        // the start of the file.
        put32(rsrc, root + 20 + 8 * t, 0x80000000u | static_cast<std::uint32_t>(name_dirs[t]));
        pe.type_entry_at[t] = pe.rsrc_at + root + 16 + 8 * t;
        pe.name_dir_at[t] = pe.rsrc_at + name_dirs[t];
    }
    // Holds the offset of the language entry at first; the loop that creates the data entries
    // replaces it with the data entry's own offset.
    std::map<std::size_t, std::size_t> data_entries;             // resource index -> data entry offset
    std::vector<std::pair<std::size_t, std::u16string>> strings; // entry offset, name
    for (std::size_t t = 0; t < types.size(); ++t) {
        for (std::size_t n = 0; n < types[t].names.size(); ++n) {
            const Name& name = types[t].names[n];
            std::size_t languages = directory(0, name.members.size());
            std::size_t entry = name_dirs[t] + 16 + 8 * n;
            if (name.first->name.empty())
                put32(rsrc, entry, name.first->id);
            else
                strings.emplace_back(entry, name.first->name);
            put32(rsrc, entry + 4, 0x80000000u | static_cast<std::uint32_t>(languages));
            for (std::size_t l = 0; l < name.members.size(); ++l) {
                std::size_t index = name.members[l];
                put32(rsrc, languages + 16 + 8 * l, resources[index].language);
                pe.language_dir_at[index] = pe.rsrc_at + languages;
                data_entries[index] = languages + 16 + 8 * l; // filled below
            }
        }
    }
    for (auto& [index, language_entry] : data_entries) {
        std::size_t at = rsrc.size();
        rsrc.resize(at + 16);
        // No high bit here, so the language entry leads to a leaf.
        put32(rsrc, language_entry + 4, static_cast<std::uint32_t>(at));
        pe.data_entry_at[index] = pe.rsrc_at + at;
        language_entry = at;
    }
    for (const auto& [entry, name] : strings) {
        std::size_t at = rsrc.size();
        // A name is a count of UTF-16 units followed by the units, without a terminator. In the
        // entry that refers to it, the high bit tells a string from a numeric id.
        append16(rsrc, static_cast<std::uint16_t>(name.size()));
        for (char16_t c : name)
            append16(rsrc, c);
        put32(rsrc, entry, 0x80000000u | static_cast<std::uint32_t>(at));
    }
    for (const auto& [index, entry] : data_entries) {
        pad_to(rsrc, 8);
        std::size_t at = rsrc.size();
        append(rsrc, resources[index].data);
        // Unlike the tree's offsets, a data entry holds an RVA. Data at section offset 0xa0 gets
        // RVA 0x20a0 but lies at 0x6a0 in the file.
        put32(rsrc, entry, rsrc_rva + static_cast<std::uint32_t>(at));
        put32(rsrc, entry + 4, static_cast<std::uint32_t>(resources[index].data.size()));
        pe.data_at[index] = pe.rsrc_at + at;
    }
    // Taken before padding, so the headers give the real length as virtual size and the rounded
    // one as raw size.
    std::size_t rsrc_virtual_size = rsrc.size();
    pad_to(rsrc, 0x200);

    // Headers.
    Bytes& b = pe.bytes;
    b.assign(headers_size, 0);
    b[0] = 'M';
    b[1] = 'Z';
    pe.pe_at = 0x80;
    // The DOS header's field at 0x3c leads to the PE signature.
    put32(b, 0x3c, static_cast<std::uint32_t>(pe.pe_at));
    put32(b, pe.pe_at, 0x00004550);
    put16(b, pe.pe_at + 4, pe32_plus ? 0x8664 : 0x14c);
    put16(b, pe.pe_at + 6, 2);
    // Both sizes leave room for exactly 16 data directories of 8 bytes: 108 + 4 + 128 = 240 and 92
    // + 4 + 128 = 224. The section table is located by this value.
    std::uint16_t optional_size = pe32_plus ? 240 : 224;
    put16(b, pe.pe_at + 20, optional_size);
    put16(b, pe.pe_at + 22, pe32_plus ? 0x22 : 0x102);
    pe.optional_at = pe.pe_at + 24;
    put16(b, pe.optional_at, pe32_plus ? 0x20b : 0x10b);
    std::size_t count_at = pe.optional_at + (pe32_plus ? 108 : 92);
    put32(b, pe.optional_at + 32, 0x1000); // SectionAlignment
    put32(b, pe.optional_at + 36, 0x200);  // FileAlignment
    put32(b, count_at, 16);
    pe.resource_entry_at = count_at + 4 + 8 * 2;
    put32(b, pe.resource_entry_at, rsrc_rva);
    put32(b, pe.resource_entry_at + 4, static_cast<std::uint32_t>(rsrc_virtual_size));
    pe.sections_at = pe.optional_at + optional_size;
    auto section = [&](std::size_t i, const char* name, std::uint32_t rva, std::size_t virtual_size,
                       std::size_t raw_size, std::size_t raw_at) {
        std::size_t at = pe.sections_at + 40 * i;
        // Copies without the terminator; the field has 8 bytes and is already zeroed, so a name
        // must not be longer.
        for (std::size_t k = 0; name[k]; ++k)
            b[at + k] = static_cast<std::uint8_t>(name[k]);
        put32(b, at + 8, static_cast<std::uint32_t>(virtual_size));
        put32(b, at + 12, rva);
        put32(b, at + 16, static_cast<std::uint32_t>(raw_size));
        put32(b, at + 20, static_cast<std::uint32_t>(raw_at));
    };
    // The raw offsets must match the order in which text and rsrc are appended below: 0x400 for
    // .text, 0x600 for .rsrc.
    section(0, ".text", 0x1000, 0x10, text_raw_size, headers_size);
    section(1, ".rsrc", rsrc_rva, rsrc_virtual_size, rsrc.size(), pe.rsrc_at);
    b.resize(headers_size, 0);
    Bytes text(text_raw_size, 0xcc);
    append(b, text);
    append(b, rsrc);
    return pe;
}

PeFile pe_with_icon(const std::vector<IconImage>& images, bool pe32_plus)
{
    // Ids start at 1 to match group_directory's default first_id. The group goes in last, so
    // data_at.back() is its position.
    std::vector<Resource> resources;
    for (std::size_t i = 0; i < images.size(); ++i)
        resources.push_back({ 3, static_cast<std::uint32_t>(i + 1), {}, 0x409, images[i].data });
    resources.push_back({ 14, 101, {}, 0x409, group_directory(images) });
    return pe_file(resources, pe32_plus);
}

std::optional<Decoded> decode(const Bytes& png)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return std::nullopt;
    // Must come after the begin call, which sets the format found in the file, and before
    // PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return std::nullopt;
    Decoded out { image.width, image.height, {} };
    for (std::size_t at = 0; at < rgba.size(); at += 4)
        out.pixels.push_back({ rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3] });
    return out;
}

TempDir::TempDir()
{
    // mkdtemp replaces the X's in place, so the string has to be writable and holds the real path
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "vendelo-icons-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // A test may have taken away rights on the folder, so they are restored before removal. Errors
    // go into the code because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const Bytes& bytes) const
{
    std::filesystem::path target = m_path / name;
    // Lets name contain subfolders.
    std::filesystem::create_directories(target.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are out before the
    // path is returned.
    std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return target;
}

Bytes read_file(const std::filesystem::path& path)
{
    // A file that cannot be opened gives empty bytes, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace icon_test
