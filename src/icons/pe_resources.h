// The resource tree of a PE file (PE32 or PE32+): type, name, language, data. Every RVA
// is mapped through the section table and every read is checked against the file.
#pragma once

#include "icons/byte_source.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vendelo::icons {

// Resource data larger than this is refused (icon images are far smaller).
inline constexpr std::uint32_t max_resource_bytes = 16 * 1024 * 1024;

class PeResources {
public:
    // Nothing when the source is not a PE image with a resource directory.
    static std::optional<PeResources> open(const ByteSource& source);

    // The data of the first resource of `type` in directory order, at its first language.
    std::optional<Bytes> first_of_type(std::uint32_t type) const;
    // The data of the resource of `type` with the numeric name `id`, at its first language.
    std::optional<Bytes> find(std::uint32_t type, std::uint32_t id) const;

private:
    struct Section {
        std::uint32_t virtual_address;
        std::uint32_t virtual_size;
        std::uint32_t raw_size;
        std::uint32_t raw_offset;
    };
    struct Entry {
        std::uint32_t name;
        std::uint32_t target;
    };

    PeResources(const ByteSource& source, std::uint32_t root_rva, std::vector<Section> sections)
        : m_source(&source), m_root_rva(root_rva), m_sections(std::move(sections))
    {
    }

    std::optional<Bytes> read_rva(std::uint64_t rva, std::uint32_t length) const;
    std::optional<std::vector<Entry>> directory(std::uint32_t offset) const;
    std::optional<std::uint32_t> subdirectory_of(std::uint32_t type) const;
    std::optional<Bytes> first_language(const Entry& name_entry) const;

    const ByteSource* m_source;
    std::uint32_t m_root_rva;
    std::vector<Section> m_sections;
};

} // namespace vendelo::icons
