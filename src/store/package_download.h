// The download of one Store package into <custom>/downloads/<id>.vdpkg: a verified
// package already there is reused; otherwise the store API presigns the package's
// address, the download engine fetches it (resuming an earlier partial download when
// it can), its SHA-256 is checked and the file is put in place. One "download-progress"
// payload ends every call from the presign request on: an error or the final one.
#pragma once

#include "core/app.h"
#include "store/client.h"
#include "util/json_read.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vendelo::store {

struct DownloadArgs {
    std::string id;                    // the Store item's id: the download id and the file's base name
    std::string package;               // the key the store API presigns
    std::optional<std::string> sha256; // absent or empty: no check
};

// The signed-in user's access token, or nothing.
using AccessTokenSource = std::function<std::optional<std::string>()>;

// Returns the package's path. Two calls for the same id (in this process or another)
// take turns: the second waits, then normally finds the verified package.
Result<std::filesystem::path> store_download_package(
    App& app, const StoreClient& client, const DownloadArgs& args, const AccessTokenSource& access_token);

} // namespace vendelo::store

namespace vendelo {
template<>
struct JsonRead<store::DownloadArgs> {
    static Result<store::DownloadArgs> read(const Json& value);
};
} // namespace vendelo
