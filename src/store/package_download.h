// The download of one Store package into <custom>/downloads/<id>.vdpkg: a package
// already there is reused at once when its SHA-256 matches the caller's digest, or,
// without one, the local Store list's entry for the id or this run's own download
// (TrustedPackages); otherwise
// the store API presigns the package's address, the download engine fetches it
// (resuming an earlier partial download when it can), its SHA-256 is checked and the
// file is put in place. One "download-progress" payload ends every call from the
// presign request on: an error or the final one.
#pragma once

#include "core/app.h"
#include "store/catalog.h"
#include "store/client.h"
#include "util/json_read.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace vendelo::store {

// The packages this run has reason to trust, as (id, SHA-256) pairs: those a Store list
// read from the network in this run names, and those this run's own downloads wrote,
// which no digest of the caller or the local Store list may name. One per App
// (App::shared); any thread.
class TrustedPackages {
public:
    void trust_listed(const StoreEntries& entries);
    void trust_written(const std::string& id, std::string_view sha256);
    bool trusts(const std::string& id, std::string_view sha256) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::pair<std::string, std::string>> m_trusted; // digests in lower case
};

struct DownloadArgs {
    std::string id;                    // the Store item's id: the download id and the file's base name
    std::string package;               // the key the store API presigns
    std::optional<std::string> sha256; // absent or empty: no check
};

// The signed-in user's access token, or nothing.
using AccessTokenSource = std::function<std::optional<std::string>()>;

// Returns the package's path. Two calls for the same id (in this process or another)
// take turns: the second waits, then normally finds the package the first wrote.
Result<std::filesystem::path> store_download_package(
    App& app, const StoreClient& client, const DownloadArgs& args, const AccessTokenSource& access_token);

} // namespace vendelo::store

namespace vendelo {
template<>
struct JsonRead<store::DownloadArgs> {
    static Result<store::DownloadArgs> read(const Json& value);
};
} // namespace vendelo
