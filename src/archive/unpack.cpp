/*
 * Opens an archive and unpacks it below a destination folder. unpack decodes the header, derives
 * the key, works out the ciphertext's length from the file size and has decrypt_into write the zip
 * to an unnamed temporary file. The tag is checked after all the ciphertext, so the decrypted
 * bytes must not be used until decrypt_into has succeeded; only then does a zip reader open them
 * and extract_all write the entries. A wrong password and damaged ciphertext give the same
 * message.
 */
#include "archive/header.h"
#include "archive/vdbox.h"
#include "platform/exclusive_file.h"
#include "zip/entry_output.h"
#include "zip/entry_path.h"
#include "zip/reader.h"

#include <iostream>
#include <system_error>

namespace vendelo::archive {

using platform::File;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t open_block = 1024 * 1024;
constexpr const char* incorrect_password = "Incorrect password";

// Works on the text of the path alone: ".." is folded away without following links. When the path
// cannot be made absolute, it is normalized as given.
fs::path absolute_normal(const fs::path& path)
{
    std::error_code ec;
    auto absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

// The decrypted zip goes beside the destination (in its nearest existing
// ancestor), else into the destination when it exists, else into the
// system's temporary folder; wherever it is, no folder lists it, so no entry
// can name it and a crash leaves none of it.
Result<File> create_plaintext_file(const fs::path& dest, bool tmpfile)
{
    fs::path target = absolute_normal(dest);
    // A path ending in a separator has an empty last component. "/home/u/out/" becomes
    // "/home/u/out", so the stem is "out.vdbox" and the search starts at "/home/u".
    if (target.filename().empty())
        target = target.parent_path();
    std::string stem = target.filename().empty() ? std::string("vdbox") : target.filename().string();
    stem += ".vdbox";

    std::vector<fs::path> folders;
    std::error_code ec;
    // Climbs until a folder exists: for "/home/u/x/y" with no x yet, that is "/home/u". The root
    // is its own parent, which ends the loop even if no folder was found.
    for (fs::path up = target.parent_path();; up = up.parent_path()) {
        if (fs::is_directory(up, ec)) {
            folders.push_back(up);
            break;
        }
        if (up == up.parent_path())
            break;
    }
    if (fs::is_directory(target, ec))
        folders.push_back(target);
    if (auto temp = fs::temp_directory_path(ec); !ec)
        folders.push_back(temp);

    // Failures in later folders are dropped; the first folder tried gives the reported reason.
    std::optional<Error> first;
    for (const auto& folder : folders) {
        auto file = File::create_unnamed(folder, stem, tmpfile);
        if (file)
            return file;
        if (!first)
            first = file.error();
    }
    return first ? *first : Error("no folder for a temporary file");
}

// Streams the ciphertext through AES-GCM into `plain` and checks the tag.
Status decrypt_into(const File& archive, std::uint64_t ciphertext_size, const Key& key, const Header& header,
    File& plain, const std::string& archive_path, const std::function<void()>& plaintext_written)
{
    auto gcm = Gcm::start(Gcm::Direction::Decrypt, key, header.nonce);
    if (!gcm)
        return Error(incorrect_password);
    auto cannot_open = [&](const Error& cause) {
        return Error("cannot open " + archive_path).caused_by(cause.message());
    };
    std::vector<std::uint8_t> block(open_block);
    for (std::uint64_t done = 0; done < ciphertext_size;) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(open_block, ciphertext_size - done));
        // The ciphertext sits header_size bytes further on in the archive than its plaintext does
        // in `plain`, which starts at 0.
        auto n = archive.read_at(header_size + done, { block.data(), want });
        if (!n)
            return cannot_open(n.error());
        if (*n != want)
            return Error(incorrect_password); // cut while being read
        std::span<std::uint8_t> bytes(block.data(), want);
        // Decrypts in place. A wrong key goes unnoticed here, since GCM yields bytes for any key
        // and only the tag tells them apart.
        if (!gcm->update(bytes, bytes))
            return Error(incorrect_password);
        TRY_STATUS(plain.write_at(done, bytes));
        if (done == 0 && plaintext_written)
            plaintext_written();
        done += want;
    }
    Tag tag {};
    // An empty ciphertext skips the loop but still has its tag checked here.
    auto n = archive.read_at(header_size + ciphertext_size, tag);
    if (!n)
        return cannot_open(n.error());
    if (*n != tag.size() || !gcm->finish_decrypt(tag))
        return Error(incorrect_password);
    return {};
}

Status extract_all(const zip::Reader& reader, const fs::path& dest)
{
    // Every entry must be readable before the first one is written.
    for (std::size_t i = 0; i < reader.entry_count(); ++i)
        TRY_STATUS(reader.open_entry(i));

    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec)
        return Error(ec.message());
    fs::path root = absolute_normal(dest);
    std::uint64_t skipped = 0;
    for (std::size_t i = 0; i < reader.entry_count(); ++i) {
        const auto& entry = reader.entry(i);
        auto target = zip::safe_entry_target(root, entry.name);
        // Left out silently: `skipped` counts only outcomes of the two calls below.
        if (!target)
            continue;
        // Both paths must be absolute and normal for this to work: root "/home/u/out" and target
        // "/home/u/out/data/a.txt" give "data/a.txt".
        fs::path inside = target->lexically_relative(root);
        if (inside.empty() || inside == ".")
            continue;
        // The destination is the user's: links there stay, written through to the user's own folders.
        auto outcome = entry.is_directory() ? TRY(zip::make_folder_inside(root, inside, zip::LinkRule::keep_owned))
                                            : TRY(zip::extract_inside(reader, i, root, inside, zip::LinkRule::keep_owned));
        skipped += outcome == zip::Outcome::skipped;
    }
    if (skipped != 0)
        std::cerr << "extract_vdbox: skipped " << skipped << " entries below links that lead to no folder of the user's\n";
    return {};
}

Status unpack(const ExtractOptions& options, const CryptoHooks& crypto)
{
    auto cannot_open = [&](const Error& cause) {
        return Error("cannot open " + options.archive_path).caused_by(cause.message());
    };
    auto opened = File::open_read(options.archive_path);
    if (!opened)
        return cannot_open(opened.error());
    File archive = opened.release_value();

    std::array<std::uint8_t, header_size> head {};
    auto head_size = archive.read_at(0, head);
    if (!head_size)
        return cannot_open(head_size.error());
    // Only the bytes actually read are passed on, so a file shorter than the header is judged by
    // its true length. This has to precede the key derivation, which takes its salt from the
    // header.
    Header header = TRY(decode_header({ head.data(), *head_size }));

    auto key = crypto.derive(options.password, header.salt);
    if (!key)
        return Error("key derivation failed: " + key.error().message());

    auto size = archive.size();
    if (!size)
        return cannot_open(size.error());
    if (*size - header_size < tag_size)
        return Error(incorrect_password);
    // With a 35-byte header and a 16-byte tag, a file of 1051 bytes holds 1000 bytes of
    // ciphertext.
    std::uint64_t ciphertext_size = *size - header_size - tag_size;
    if (ciphertext_size > max_ciphertext_size)
        return Error(incorrect_password);

    fs::path dest(options.dest_dir);
    File plain = TRY(create_plaintext_file(dest, crypto.tmpfile));
    TRY_STATUS(decrypt_into(archive, ciphertext_size, *key, header, plain, options.archive_path,
        crypto.plaintext_written));

    // `plain` stays in scope until extraction ends, because the reader reaches the file through
    // its path.
    auto reader = zip::Reader::open_file(plain.path());
    if (!reader)
        return Error("corrupted archive contents").caused_by(reader.error().message());
    return extract_all(*reader, dest);
}

} // namespace

Status open_vdbox(const ExtractOptions& options, const CryptoHooks& crypto)
{
    // Callers run this on worker threads, where an escaping exception would end the process.
    try {
        return unpack(options, crypto);
    } catch (const std::exception& e) {
        return Error(e.what());
    }
}

Status open_vdbox(const ExtractOptions& options)
{
    return open_vdbox(options, CryptoHooks {});
}

} // namespace vendelo::archive
