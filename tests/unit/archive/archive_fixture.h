// Shared fixtures of the archive tests: a scratch folder, file helpers, a
// snapshot of a folder tree, and crypto hooks with fixed draws.
#pragma once

#include "archive/crypto.h"
#include "archive/header.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace archive_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using vendelo::archive::CryptoHooks;
using vendelo::archive::Key;

class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "vendelo-archive-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& root() const { return m_root; }
    fs::path operator/(const std::string& name) const { return m_root / name; }

private:
    fs::path m_root;
};

inline void write_file(const fs::path& path, std::string_view content)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline void write_bytes(const fs::path& path, const Bytes& content)
{
    write_file(path, { reinterpret_cast<const char*>(content.data()), content.size() });
}

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline Bytes read_bytes(const fs::path& path)
{
    auto text = read_file(path);
    return Bytes(text.begin(), text.end());
}

// Every path below `root` (relative, "/"-separated): folders map to "/",
// files to their content, links to "-> target". Links are not followed.
inline std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> out;
    if (!fs::exists(fs::symlink_status(root)))
        return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        auto relative = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink())
            out[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[relative] = "/";
        else
            out[relative] = read_file(it->path());
    }
    return out;
}

// Every path below `root` (relative), without reading any file.
inline std::set<std::string> listing(const fs::path& root)
{
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        out.insert(it->path().lexically_relative(root).string());
    return out;
}

// Draws are answered from fixed bytes (1, 2, 3, ... continuing across draws)
// and their sizes recorded.
struct FixedRandom {
    std::vector<std::size_t> sizes;
    std::uint8_t next = 1;
};

// A cheap stand-in for Argon2id where the derivation is not what is tested:
// the key is the password's bytes repeated, mixed with the salt.
inline Key cheap_key(std::string_view password, std::span<const std::uint8_t, vendelo::archive::salt_size> salt)
{
    Key key;
    for (std::size_t i = 0; i < key.bytes.size(); ++i) {
        auto p = password.empty() ? 0 : static_cast<std::uint8_t>(password[i % password.size()]);
        key.bytes[i] = static_cast<std::uint8_t>(p ^ salt[i % salt.size()] ^ i);
    }
    return key;
}

inline CryptoHooks fixed_hooks(FixedRandom& random, bool real_derivation = false, int* derivations = nullptr)
{
    CryptoHooks hooks;
    hooks.random = [&random](std::span<std::uint8_t> out) {
        random.sizes.push_back(out.size());
        for (auto& b : out)
            b = random.next++;
        return vendelo::Status {};
    };
    hooks.derive = [real_derivation, derivations](std::string_view password,
                       std::span<const std::uint8_t, vendelo::archive::salt_size> salt) -> vendelo::Result<Key> {
        if (derivations)
            ++*derivations;
        if (real_derivation)
            return vendelo::archive::derive_key(password, salt);
        return cheap_key(password, salt);
    };
    return hooks;
}

// A .vdbox image of `plaintext` under `key`, with the given salt and nonce.
inline Bytes seal(const Bytes& plaintext, const Key& key, const vendelo::archive::Header& header)
{
    using namespace vendelo::archive;
    auto head = encode_header(header);
    Bytes out(head.begin(), head.end());
    Bytes body = plaintext;
    auto gcm = Gcm::start(Gcm::Direction::Encrypt, key, header.nonce);
    if (!gcm || !gcm->update(body, body))
        throw std::runtime_error("seal failed");
    auto tag = gcm->finish_encrypt();
    if (!tag)
        throw std::runtime_error("seal failed");
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), tag->begin(), tag->end());
    return out;
}

// The zip inside a .vdbox image; throws when the tag does not match.
inline Bytes unseal(const Bytes& image, const Key& key)
{
    using namespace vendelo::archive;
    auto header = decode_header(image);
    if (!header || image.size() < header_size + tag_size)
        throw std::runtime_error("not an archive");
    Bytes body(image.begin() + header_size, image.end() - tag_size);
    Tag tag {};
    std::copy(image.end() - tag_size, image.end(), tag.begin());
    auto gcm = Gcm::start(Gcm::Direction::Decrypt, key, header->nonce);
    if (!gcm || !gcm->update(body, body) || !gcm->finish_decrypt(tag))
        throw std::runtime_error("tag mismatch");
    return body;
}

} // namespace archive_test
