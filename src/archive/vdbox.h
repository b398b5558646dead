// Password-protected .vdbox archives of files and folders.
//
// The file: "VDBOX1", the version byte 1, a 16-byte Argon2id salt, a 12-byte
// AES-GCM nonce, the AES-256-GCM ciphertext of a zip archive and its 16-byte
// tag. Memory stays bounded whatever the size: the zip is built in an unnamed
// temporary file beside the output and encrypted there in one pass, and the
// archive appears under its name only once complete (where the file system
// cannot name such a file, the ciphertext goes to a named temporary instead).
// Opening decrypts into an unnamed temporary file beside the destination and
// checks the tag before anything is extracted. Plaintext never has a name on
// disk, so a crash leaves none.
//
// Every function runs to completion on the calling thread (several may run at
// once; nothing is shared) and answers success or one error whose message()
// is the text for the user. The password is never logged.
#pragma once

#include "archive/crypto.h"
#include "util/result.h"
#include "zip/writer.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo::archive {

struct ArchivePackOptions {
    std::vector<std::string> sources; // files and folders, packed in this order
    std::string output_path;          // the archive to write (replaced when it exists)
    std::string password;             // UTF-8 bytes
};

struct ExtractOptions {
    std::string archive_path;
    std::string dest_dir; // created with its missing parents
    std::string password;
};

// Errors, in the order they are checked: "password is required", "no files or
// folders selected", "cannot create <output_path>", "invalid source path:
// <source>", "cannot open <source>" (a top-level file), "failed to read
// directory", "key derivation failed: <reason>", "encryption failed"; zip
// writer errors (such as "duplicate entry name: data/") and system errors
// pass unchanged. A failed packing leaves no output file, and an existing
// file at output_path stays as it was.
Status create_vdbox(const ArchivePackOptions& options);

// Errors: "cannot open <archive_path>", "not a valid .vdbox file",
// "unsupported .vdbox version: <n>", "key derivation failed: <reason>",
// "Incorrect password" (also for a damaged or cut archive: nothing is written
// then), "corrupted archive contents"; zip reader errors and system errors
// pass unchanged. Entries whose names would land outside dest_dir are
// skipped; so are entries below a link in dest_dir that leads to no folder
// the user owns (zip::LinkRule::keep_owned), counted in one line on stderr.
Status open_vdbox(const ExtractOptions& options);

// Adds everything below `folder` to `writer`, each entry named `prefix` + "/"
// + its path below the folder, folders before their contents, in listing
// order; files use `file_options`. Errors: "failed to read directory", or the
// writer's or the system's text.
Status zip_directory(zip::Writer& writer, const std::filesystem::path& folder, std::string_view prefix,
    const zip::EntryOptions& file_options);

// The same operations with fixed random draws or another key derivation, for
// tests and fuzzers.
Status create_vdbox(const ArchivePackOptions& options, const CryptoHooks& crypto);
Status open_vdbox(const ExtractOptions& options, const CryptoHooks& crypto);

} // namespace vendelo::archive
