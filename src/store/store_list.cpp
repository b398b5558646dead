/*
 * Reads the Store list from disk and renews it from the bucket. store_entries() works without the
 * network, while refresh_store() checks a fetched document and then replaces the local copy, which
 * the next store_entries() call picks up.
 */
#include "store/store_list.h"

#include "platform/atomic_file.h"
#include "util/text.h"

#include <velk/velk.h>

#include <fstream>
#include <iterator>

namespace vendelo::store {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_local_copy(const Result<fs::path>& custom_dir)
{
    if (!custom_dir.ok())
        return std::nullopt;
    std::ifstream in(custom_dir.value() / "store.velk", std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Text that fails here is treated like a missing file, so the caller falls back to the
    // built-in list.
    if (in.bad() || !text::is_valid_utf8(text) || text::is_blank(text))
        return std::nullopt;
    return text;
}

} // namespace

StoreEntries store_entries(const Result<fs::path>& custom_dir, std::string_view bucket_origin)
{
    auto local = read_local_copy(custom_dir);
    return parse_store_catalog(local ? std::string_view(*local) : builtin_store_text(), bucket_origin);
}

Status refresh_store(const StoreClient& client, const Result<fs::path>& custom_dir, TrustedPackages* trusted)
{
    const std::string url = client.settings().bucket_origin + "/vendelo/store.velk";
    auto reply = TRY(client.get_text(url, {}, client.settings().document_limit_ms, Hops::secure_only));
    if (reply.status < 200 || reply.status > 299)
        return Error("store fetch failed: HTTP " + net::status_text(reply.status));
    velk::Object root = velk::parse(reply.body);
    bool has_group = false;
    // One known group is enough; this keeps a reply that is not a Store list from replacing a good
    // copy.
    for (auto group : GROUPS)
        has_group = has_group || root.contains(group);
    if (!has_group)
        return Error("store has no quorvane/games/apps sections");
    if (!custom_dir.ok())
        return custom_dir.error();
    // Through a temporary sibling, so a program stopped mid-write never leaves half a list.
    TRY_STATUS(platform::replace_file_in(custom_dir.value(), "store.velk", reply.body));
    // Reached only once the write succeeded, so a list that could not be saved adds nothing to
    // trusted.
    if (trusted)
        trusted->trust_listed(parse_store_catalog(reply.body, client.settings().bucket_origin));
    return {};
}

} // namespace vendelo::store
