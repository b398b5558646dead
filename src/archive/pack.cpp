/*
 * Builds a password-protected archive: pack writes a plain zip into an unnamed temporary file,
 * draws a salt, derives the key, draws a nonce and has seal_into encrypt the result. Packer feeds
 * the zip writer one source after another, a folder as a tree and a file as a single entry. The
 * writer must be finished before the zip's size is taken and sealing begins. The output name is
 * claimed only by the last step, a link or a rename, so a failure before it leaves an existing
 * output file alone.
 */
#include "archive/header.h"
#include "archive/names.h"
#include "archive/vdbox.h"
#include "archive/zip_tree.h"
#include "platform/exclusive_file.h"

#include <system_error>

namespace vendelo::archive {

using platform::File;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t copy_block = 256 * 1024;
constexpr std::size_t seal_block = 1024 * 1024;
const zip::EntryOptions deflate_6 { zip::Method::Deflate, 6 };

// Holds the writer by reference, so the writer must outlive it. m_buffer serves sources that are
// single files; a folder is read through a buffer of the same size that the tree walk makes for
// itself.
class Packer {
public:
    explicit Packer(zip::Writer& writer)
        : m_writer(writer), m_buffer(copy_block)
    {
        m_tree.file_options = deflate_6;
        m_tree.block_size = copy_block;
    }

    Status add_source(const std::string& source)
    {
        auto name = source_entry_name(source);
        if (!name)
            return Error("invalid source path: " + source);
        fs::path path(source);
        TRY_STATUS(check_packable_name(*name, path));
        std::error_code ec;
        // A path that cannot be examined counts as no folder and goes on to the file branch, where
        // opening it reports the reason.
        if (fs::is_directory(path, ec)) {
            TRY_STATUS(m_writer.add_directory(*name + "/"));
            return add_tree_to_zip(m_writer, path, *name, m_tree);
        }
        TRY_STATUS(m_writer.begin_entry(*name, deflate_6));
        auto file = File::open_read(path);
        if (!file)
            return Error("cannot open " + source).caused_by(file.error().message());
        TRY_STATUS(copy_into_entry(m_writer, *file, m_buffer));
        return m_writer.end_entry();
    }

private:
    zip::Writer& m_writer;
    TreeOptions m_tree;
    std::vector<std::uint8_t> m_buffer;
};

// Encrypts the zip held in `from` into `file`, shifted behind the header. The two
// may be one file: each block is read before the one in front of it is overwritten.
Status seal_into(const File& from, File& file, std::uint64_t size, const Key& key, const Header& header)
{
    auto gcm = Gcm::start(Gcm::Direction::Encrypt, key, header.nonce);
    if (!gcm)
        return Error("encryption failed");
    // Two buffers let the next block be in memory before the current one is written. With the
    // 35-byte header, block 0 lands on bytes 35 to 1048610 and so overwrites the first 35 bytes of
    // block 1 when both files are the same.
    std::vector<std::uint8_t> current(seal_block);
    std::vector<std::uint8_t> next(seal_block);
    auto read_block = [&](std::uint64_t offset, std::vector<std::uint8_t>& into) -> Result<std::size_t> {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(seal_block, size - offset));
        auto n = TRY(from.read_at(offset, { into.data(), want }));
        // `want` already stops at `size`, so a short read is taken as a change to the file, and
        // sealing ends rather than encrypting stale buffer contents.
        if (n != want)
            return Error("the archive file changed while it was written");
        return n;
    };
    std::uint64_t offset = 0;
    std::size_t current_size = TRY(read_block(0, current));
    while (offset < size) {
        std::uint64_t next_offset = offset + current_size;
        std::size_t next_size = next_offset < size ? TRY(read_block(next_offset, next)) : 0;
        std::span<std::uint8_t> block(current.data(), current_size);
        if (!gcm->update(block, block))
            return Error("encryption failed");
        TRY_STATUS(file.write_at(header_size + offset, block));
        offset = next_offset;
        std::swap(current, next);
        current_size = next_size;
    }
    auto tag = gcm->finish_encrypt();
    if (!tag)
        return Error("encryption failed");
    TRY_STATUS(file.write_at(header_size + size, *tag));
    // Must not come before block 0 has been read: in the one-file case the start of the zip lies
    // in these bytes.
    return file.write_at(0, encode_header(header));
}

Status pack(const ArchivePackOptions& options, const CryptoHooks& crypto)
{
    if (options.password.empty())
        return Error("password is required");
    if (options.sources.empty())
        return Error("no files or folders selected");

    fs::path output(options.output_path);
    auto cannot_create = [&](const Error& cause) {
        return Error("cannot create " + options.output_path).caused_by(cause.message());
    };
    // The archive replaces a file at the output, never a FIFO or device.
    TRY_STATUS(platform::check_output_file(output));
    // A bare file name has an empty parent, which means the current folder. The temporary has to
    // share the output's folder because a hard link or a rename cannot cross file systems.
    fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
    std::string stem = output.filename().empty() ? std::string("vdbox") : output.filename().string();
    // The zip is plaintext: it has no name until it is sealed, so a crash leaves none of it.
    auto temporary = File::create_unnamed(folder, stem, crypto.tmpfile);
    if (!temporary)
        return cannot_create(temporary.error());
    File plain = temporary.release_value();

    {
        // Opened by path onto the same file that `plain` holds. The inner scope ends the writer's
        // life before the size is taken below.
        auto writer = zip::Writer::create_file(plain.path());
        if (!writer)
            return cannot_create(writer.error());
        Packer packer(*writer);
        for (const auto& source : options.sources)
            TRY_STATUS(packer.add_source(source));
        TRY_STATUS(writer->finish());
    }

    std::uint64_t zip_size = TRY(plain.size());
    if (zip_size > max_plaintext_size)
        return Error("encryption failed");
    if (crypto.plaintext_written)
        crypto.plaintext_written();
    Header header;
    TRY_STATUS(crypto.random(header.salt));
    auto key = crypto.derive(options.password, header.salt);
    if (!key)
        return Error("key derivation failed: " + key.error().message());
    TRY_STATUS(crypto.random(header.nonce));

    if (plain.linkable()) {
        // The ciphertext replaces the plaintext while the file still has no name, so what gets
        // linked is a complete archive.
        TRY_STATUS(seal_into(plain, plain, zip_size, *key, header));
        auto linked = plain.link_to(output, stem);
        if (!linked)
            return cannot_create(linked.error());
        return {};
    }
    // An unlinked file cannot get its name back: the ciphertext goes to a named one.
    auto sealed = File::create_temporary(folder, stem);
    if (!sealed)
        return cannot_create(sealed.error());
    TRY_STATUS(seal_into(plain, *sealed, zip_size, *key, header));
    auto renamed = sealed->rename_to(output);
    if (!renamed)
        return cannot_create(renamed.error());
    return {};
}

} // namespace

Status zip_directory(zip::Writer& writer, const fs::path& folder, std::string_view prefix,
    const zip::EntryOptions& file_options)
{
    TreeOptions tree;
    tree.file_options = file_options;
    tree.block_size = copy_block;
    return add_tree_to_zip(writer, folder, prefix, tree);
}

Status create_vdbox(const ArchivePackOptions& options, const CryptoHooks& crypto)
{
    // Callers run this on worker threads, where an escaping exception would end the process.
    try {
        return pack(options, crypto);
    } catch (const std::exception& e) {
        return Error(e.what());
    }
}

Status create_vdbox(const ArchivePackOptions& options)
{
    return create_vdbox(options, CryptoHooks {});
}

} // namespace vendelo::archive
