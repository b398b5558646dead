// Building a .vdpkg package from a folder: every file under "files/" (Zstandard
// level 12, fixed dates and modes, no large-file option), then manifest.velk,
// written so that reading the package gives back the very manifest it was built
// with. Files are compressed on up to four threads of the build's own, the
// bytes the same as one thread's. Builds share nothing; several may run at once
// on any threads.
#pragma once

#include "installer/manifest.h"
#include "util/json_read.h"
#include "util/result.h"

#include <optional>
#include <string>

namespace vendelo::installer {

struct PackOptions {
    std::string source_dir;
    std::string output_path;
    Manifest manifest; // its size is replaced by the payload's; its hash by the password's when one is given
    std::optional<std::string> password;
};

// Errors (the first one met): a manifest value manifest.velk cannot carry
// ("manifest field <key> cannot be written to manifest.velk unchanged", before
// anything is written), "cannot create <output_path>", "failed to read
// directory", "Large file option has not been set", the system's text for a
// file that cannot be opened or read, the zip writer's text. A failed build
// leaves the archive written so far, closed as far as it got.
Status pack_package(const PackOptions& options);

// The text of manifest.velk, lines in the package format's order. A value is
// written as it stands when the reader gives it back unchanged, else quoted or
// as a block (multi-line scripts); one that no form carries back unchanged
// (blank or comment lines in a script, " #" in a colour) is refused with the
// error above.
Result<std::string> manifest_velk_text(const Manifest& manifest);

} // namespace vendelo::installer

namespace vendelo {
template<>
struct JsonRead<installer::PackOptions> {
    static Result<installer::PackOptions> read(const Json& value);
};
} // namespace vendelo
