// The Store list the page shows: the local copy of store.velk in the custom folder
// (or the built-in document), and its refresh from the public bucket.
#pragma once

#include "store/catalog.h"
#include "store/client.h"
#include "store/package_download.h"
#include "util/result.h"

#include <filesystem>
#include <string_view>

namespace vendelo::store {

// The local store.velk, or the built-in document when the folder is unknown, the file
// cannot be read or is not UTF-8, or it holds only white space. Never fails.
StoreEntries store_entries(const Result<std::filesystem::path>& custom_dir, std::string_view bucket_origin);

// Fetches <bucket>/vendelo/store.velk (8 seconds at most) and replaces the local copy
// with it unchanged. Texts: the client's, "store fetch failed: HTTP <status>", "store
// has no quorvane/games/apps sections", the folder's or the write's. Every failure
// leaves the earlier copy as it was. A list written also goes to `trusted`, when given.
Status refresh_store(const StoreClient& client, const Result<std::filesystem::path>& custom_dir,
    TrustedPackages* trusted = nullptr);

} // namespace vendelo::store
