/*
 * Walks a PE file's headers to its resource directory and fetches resources from it. open()
 * follows the DOS header to the PE signature, the optional header and the section table, keeping
 * the root's address and the sections. Lookups then go down by type, name and language to a data
 * entry, with each read passing through read_rva, which maps a memory address to a file offset.
 * Any step that fails makes the whole lookup give nothing.
 */
#include "icons/pe_resources.h"

#include <algorithm>

namespace vendelo::icons {

namespace {

// Set in an entry's target when it leads to another directory; the remaining bits are the offset
// from the root.
constexpr std::uint32_t subdirectory_bit = 0x80000000u;
constexpr std::uint32_t resource_directory_index = 2;

} // namespace

std::optional<PeResources> PeResources::open(const ByteSource& source)
{
    auto dos = source.read(0, 64);
    if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z')
        return std::nullopt;
    std::uint64_t pe_offset = le32(dos->data() + 0x3c);
    auto coff = source.read(pe_offset, 24);
    if (!coff || le32(coff->data()) != 0x00004550u)
        return std::nullopt;
    std::uint16_t section_count = le16(coff->data() + 6);
    std::uint16_t optional_size = le16(coff->data() + 20);
    auto optional = source.read(pe_offset + 24, optional_size);
    if (!optional || optional_size < 2)
        return std::nullopt;

    // Offset of the data directory count, which differs between the two formats. The 8-byte
    // directories follow it, so the resource one lies at 92 + 4 + 16 = 112 in PE32 and at 128 in
    // PE32+.
    std::size_t count_at;
    switch (le16(optional->data())) {
    case 0x10b: count_at = 92; break;  // PE32
    case 0x20b: count_at = 108; break; // PE32+
    default: return std::nullopt;
    }
    std::size_t entry_at = count_at + 4 + 8 * resource_directory_index;
    // The header must be long enough to hold the entry and must also count it among its
    // directories; either alone is not enough.
    if (optional->size() < entry_at + 8 || le32(optional->data() + count_at) <= resource_directory_index)
        return std::nullopt;
    std::uint32_t root_rva = le32(optional->data() + entry_at);
    if (root_rva == 0)
        return std::nullopt;

    auto table = source.read(pe_offset + 24 + optional_size, std::uint64_t { section_count } * 40);
    if (!table)
        return std::nullopt;
    std::vector<Section> sections;
    sections.reserve(section_count);
    for (std::size_t i = 0; i < section_count; ++i) {
        const std::uint8_t* s = table->data() + i * 40;
        // Address, virtual size, raw size, raw offset: the file stores the virtual size before the
        // address, hence 12 ahead of 8.
        sections.push_back({ le32(s + 12), le32(s + 8), le32(s + 16), le32(s + 20) });
    }
    return PeResources(source, root_rva, std::move(sections));
}

std::optional<Bytes> PeResources::read_rva(std::uint64_t rva, std::uint32_t length) const
{
    for (const auto& section : m_sections) {
        std::uint64_t start = section.virtual_address;
        // Either size may be the larger, as raw data is padded to the file's alignment and memory
        // may extend past it.
        std::uint64_t extent = std::max(section.virtual_size, section.raw_size);
        if (rva < start || rva - start >= extent)
            continue;
        // Bytes past the section's raw data exist only in memory; a resource there is refused.
        std::uint64_t inside = rva - start;
        // With a section at 0x1000, virtual size 0x300 and raw size 0x200, address 0x1280 matches
        // the section but starts at 0x280, past the raw data. `inside` is 64-bit, so the sum
        // cannot wrap.
        if (inside + length > section.raw_size)
            return std::nullopt;
        return m_source->read(std::uint64_t { section.raw_offset } + inside, length);
    }
    return std::nullopt;
}

std::optional<std::vector<PeResources::Entry>> PeResources::directory(std::uint32_t offset) const
{
    std::uint64_t rva = std::uint64_t { m_root_rva } + offset;
    auto header = read_rva(rva, 16);
    if (!header)
        return std::nullopt;
    // Entries with string names come first, then those with numbers; two 16-bit counts times 8
    // still fit in 32 bits.
    std::uint32_t count = std::uint32_t { le16(header->data() + 12) } + le16(header->data() + 14);
    auto table = read_rva(rva + 16, count * 8);
    if (!table)
        return std::nullopt;
    std::vector<Entry> entries(count);
    for (std::uint32_t i = 0; i < count; ++i)
        entries[i] = { le32(table->data() + i * 8), le32(table->data() + i * 8 + 4) };
    return entries;
}

std::optional<std::uint32_t> PeResources::subdirectory_of(std::uint32_t type) const
{
    auto types = directory(0);
    if (!types)
        return std::nullopt;
    for (const auto& entry : *types) {
        // String names have the high bit set in this field, so they do not match a small number. A
        // type entry that is not a directory ends the search.
        if (entry.name == type)
            return (entry.target & subdirectory_bit) ? std::optional(entry.target & ~subdirectory_bit) : std::nullopt;
    }
    return std::nullopt;
}

// The tree has exactly three levels, so a directory that points back at an ancestor is
// read at most once per level and can never make the walk go round.
std::optional<Bytes> PeResources::first_language(const Entry& name_entry) const
{
    if (!(name_entry.target & subdirectory_bit))
        return std::nullopt;
    auto languages = directory(name_entry.target & ~subdirectory_bit);
    // The first language listed is taken, whichever it is, and its target must be a data entry
    // rather than a fourth level.
    if (!languages || languages->empty() || ((*languages)[0].target & subdirectory_bit))
        return std::nullopt;
    auto data_entry = read_rva(std::uint64_t { m_root_rva } + (*languages)[0].target, 16);
    if (!data_entry)
        return std::nullopt;
    // Unlike the offsets inside the tree, this is an address in the image, so the root is not
    // added.
    std::uint32_t data_rva = le32(data_entry->data());
    std::uint32_t size = le32(data_entry->data() + 4);
    // The size comes from the file; refusing it here bounds what the next read allocates.
    if (size == 0 || size > max_resource_bytes)
        return std::nullopt;
    return read_rva(data_rva, size);
}

std::optional<Bytes> PeResources::first_of_type(std::uint32_t type) const
{
    auto offset = subdirectory_of(type);
    if (!offset)
        return std::nullopt;
    auto names = directory(*offset);
    if (!names || names->empty())
        return std::nullopt;
    // Only the first name is tried; if its data cannot be read, later ones are not considered.
    return first_language((*names)[0]);
}

std::optional<Bytes> PeResources::find(std::uint32_t type, std::uint32_t id) const
{
    auto offset = subdirectory_of(type);
    if (!offset)
        return std::nullopt;
    auto names = directory(*offset);
    if (!names)
        return std::nullopt;
    for (const auto& entry : *names) {
        // The first entry with this id decides, even when its data turns out to be unreadable.
        if (entry.name == id)
            return first_language(entry);
    }
    return std::nullopt;
}

} // namespace vendelo::icons
