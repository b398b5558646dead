// Builders for icon fixtures made in code: icon images (DIB with AND mask, PNG), group
// directories, .ico files and minimal PE files (PE32 or PE32+) with a resource section,
// recording where their parts lie so tests can damage them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace icon_test {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

// A DIB icon image. For 1, 4 and 8 bits `index` picks from `palette`; for 24 and 32 bits
// `colour` gives the pixel (its alpha is stored only at 32 bits). `masked` sets AND-mask bits.
struct DibSpec {
    std::uint32_t width = 16;
    std::uint32_t height = 16;
    std::uint16_t bits = 32;
    std::vector<Rgba> palette;
    std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)> index;
    std::function<Rgba(std::uint32_t x, std::uint32_t y)> colour;
    std::function<bool(std::uint32_t x, std::uint32_t y)> masked;
    bool with_mask = true;
};
Bytes dib_image(const DibSpec& spec);

// An 8-bit RGBA PNG of the given pixels.
Bytes png_file(std::uint32_t width, std::uint32_t height, const std::function<Rgba(std::uint32_t, std::uint32_t)>& colour);
// One colour everywhere.
Bytes png_file(std::uint32_t width, std::uint32_t height, Rgba colour);

// An image as a directory lists it; the directory's width and height bytes are 0 for 256.
struct IconImage {
    std::uint32_t width;
    std::uint32_t height;
    std::uint16_t bits;
    Bytes data;
};
// A 16 x 16 DIB of one opaque colour, or one of the given size and depth.
IconImage solid_dib(Rgba colour, std::uint32_t side = 16, std::uint16_t bits = 32);

// The RT_GROUP_ICON data for images whose RT_ICON ids are first_id, first_id + 1, ...
Bytes group_directory(const std::vector<IconImage>& images, std::uint16_t first_id = 1);
Bytes ico_file(const std::vector<IconImage>& images);

struct Resource {
    std::uint32_t type;
    std::uint32_t id = 0; // numeric name, unless `name` is set
    std::u16string name;  // a named entry when not empty
    std::uint16_t language = 0x409;
    Bytes data;
};

struct PeFile {
    Bytes bytes;
    std::size_t pe_at = 0;             // "PE\0\0"
    std::size_t optional_at = 0;       // optional header
    std::size_t resource_entry_at = 0; // data directory entry 2 (RVA, size)
    std::size_t sections_at = 0;       // section table; the resource section is the second
    std::size_t rsrc_at = 0;           // file offset of the resource section
    std::uint32_t rsrc_rva = 0;
    std::size_t root_at = 0;                  // root directory
    std::vector<std::size_t> type_entry_at;   // root entry of each type, in order of first use
    std::vector<std::size_t> name_dir_at;     // name directory of each type
    std::vector<std::size_t> language_dir_at; // language directory of each resource (input order)
    std::vector<std::size_t> data_entry_at;   // data entry of each resource
    std::vector<std::size_t> data_at;         // data of each resource
};

// Resources keep their input order within a type; types appear in order of first use.
// Several resources with the same type and name become languages of one name.
PeFile pe_file(const std::vector<Resource>& resources, bool pe32_plus = true);

// A PE file whose only resources are one icon group over `images` (RT_ICON ids 1...).
PeFile pe_with_icon(const std::vector<IconImage>& images, bool pe32_plus = true);

void put16(Bytes& bytes, std::size_t at, std::uint16_t value);
void put32(Bytes& bytes, std::size_t at, std::uint32_t value);

// A decoded PNG: size and RGBA pixels; nothing when libpng refuses it.
struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Rgba> pixels;
    Rgba at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t { y } * width + x]; }
};
std::optional<Decoded> decode(const Bytes& png);

// A fresh folder for one test, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path write(const std::string& name, const Bytes& bytes) const;

private:
    std::filesystem::path m_path;
};

Bytes read_file(const std::filesystem::path& path);

} // namespace icon_test
