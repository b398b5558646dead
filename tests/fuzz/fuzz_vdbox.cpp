// Feeds arbitrary bytes to open_vdbox. The first byte picks the path:
//  even: the rest is the archive file as it stands (header, size and tag checks);
//  odd:  the rest is the zip inside, sealed first under a cheap stand-in key so
//        that the extraction of arbitrary zips (hostile names included) is reached.
// After every run nothing may exist beside the destination (no escaped entry, no
// decrypted leftover), and a sealed archive must never answer "Incorrect password".
#include "archive/crypto.h"
#include "archive/header.h"
#include "archive/vdbox.h"
#include "zip/reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace vendelo::archive;

namespace {

Key stand_in_key(std::span<const std::uint8_t, salt_size> salt)
{
    Key key;
    for (std::size_t i = 0; i < key.bytes.size(); ++i)
        key.bytes[i] = static_cast<std::uint8_t>(salt[i % salt.size()] + i);
    return key;
}

// A fresh folder per run, removed at its end (libFuzzer may end the process
// without running exit handlers).
fs::path make_work_folder()
{
    std::string pattern = (fs::temp_directory_path() / "vendelo-fuzz-vdbox-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

// Sealed plaintexts that declare more than this are skipped: what they write
// is bounded by the declared sizes, and the disk is not the point here.
constexpr std::uint64_t max_declared = 16 * 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    bool seal = (data[0] & 1) != 0;
    std::vector<std::uint8_t> image(data + 1, data + size);

    if (seal) {
        auto zip = vendelo::zip::Reader::open_memory(std::span<const std::uint8_t>(image));
        if (zip.ok()) {
            std::uint64_t declared = 0;
            for (const auto& entry : zip->entries())
                declared += entry.uncompressed_size;
            if (declared > max_declared)
                return 0;
        }
        Header header;
        for (std::size_t i = 0; i < salt_size; ++i)
            header.salt[i] = static_cast<std::uint8_t>(i * 7);
        auto gcm = Gcm::start(Gcm::Direction::Encrypt, stand_in_key(header.salt), header.nonce);
        if (!gcm || !gcm->update(image, image))
            std::abort();
        auto tag = gcm->finish_encrypt();
        if (!tag)
            std::abort();
        auto head = encode_header(header);
        image.insert(image.begin(), head.begin(), head.end());
        image.insert(image.end(), tag->begin(), tag->end());
    }

    const fs::path work = make_work_folder();
    fs::path archive = work / "in.vdbox";
    fs::path parent = work / "parent";
    fs::path dest = parent / "dest";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    CryptoHooks hooks;
    hooks.derive = [](std::string_view, std::span<const std::uint8_t, salt_size> salt) -> vendelo::Result<Key> {
        return stand_in_key(salt);
    };
    auto status = open_vdbox({ archive.string(), dest.string(), "pw" }, hooks);
    if (seal && !status.ok() && status.error().message() == "Incorrect password")
        std::abort();

    for (const auto& entry : fs::directory_iterator(work)) {
        auto name = entry.path().filename();
        if (name != "in.vdbox" && name != "parent")
            std::abort(); // written above the destination
    }
    std::error_code ec;
    if (fs::exists(parent, ec)) {
        for (const auto& entry : fs::directory_iterator(parent)) {
            if (entry.path().filename() != "dest")
                std::abort(); // beside the destination
        }
    }
    fs::remove_all(work, ec);
    return 0;
}
