// Downloading catalog.velk from the public bucket into the custom folder.
#pragma once

#include "util/result.h"

#include <filesystem>
#include <string>

namespace vendelo::catalog {

struct RefreshOptions {
    std::string bucket_url; // origin; the catalog is at "/vendelo/catalog.velk"
    long timeout_ms = 8000; // the whole request
};

// One GET with a fresh client (no user agent); the body is read as UTF-8 text,
// invalid sequences replaced by U+FFFD, and that text is what is written.
// Errors, in this order: the client's description; "catalog fetch failed: HTTP
// <code> <reason>"; "catalog has no games/apps sections"; the custom folder's
// error; the system's text. The file is replaced whole (temporary sibling +
// rename) and never touched on failure.
Status refresh_catalog(const Result<std::filesystem::path>& custom_dir, const RefreshOptions&);

} // namespace vendelo::catalog
