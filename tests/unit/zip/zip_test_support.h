// Shared fixtures for the zip tests: a scratch folder, sample contents and a
// way to run the independent tools (zip, bsdtar, python3) on our files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace zip_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Pseudo-random bytes: incompressible, reproducible.
inline Bytes noise(std::size_t size, std::uint32_t seed = 7)
{
    std::mt19937 generator(seed);
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(generator());
    return out;
}

// Repetitive text: compresses well, so decoders run many output chunks per input chunk.
inline Bytes repetitive(std::size_t size)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>("vendelo zip test line\n"[i % 22]);
    return out;
}

// prefix + decimal index (built by appending: GCC 12 warns falsely on "x" + to_string).
inline std::string numbered(std::string prefix, std::size_t index)
{
    prefix += std::to_string(index);
    return prefix;
}

class ScratchDir {
public:
    ScratchDir()
    {
        std::random_device device;
        m_path = std::filesystem::temp_directory_path() / ("vendelo-zip-" + std::to_string(device()) + std::to_string(device()));
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline void write_file(const std::filesystem::path& path, const Bytes& data)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command line; returns its exit status.
inline int run(const std::string& command)
{
    int status = std::system(command.c_str());
    return status == -1 ? -1 : (status >> 8) & 0xFF; // the wait status's exit code
}

inline std::string quoted(const std::filesystem::path& path)
{
    std::string out = "'";
    for (char c : path.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

} // namespace zip_test
