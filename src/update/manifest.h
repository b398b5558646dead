// The update manifest (latest.json in the public bucket): reading it strictly, fetching
// it, and the update check's answer to the page. The manifest's url never reaches the page.
#pragma once

#include "store/client.h"
#include "util/json.h"
#include "util/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace vendelo::update {

struct UpdateManifest {
    std::string version;
    std::string url;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::optional<std::string> sha256;
    bool operator==(const UpdateManifest&) const = default;
};

// A JSON object with text members version and url, optional text-or-null notes, pubDate
// and sha256; other keys skipped; a repeated key, a wrong type or anything after the
// object fails with the JSON reader's message.
Result<UpdateManifest> update_manifest_from_json(std::string_view text);

// {"version","body","date"[,"sha256"]}: notes and pubDate as body and date (null when
// absent); sha256 left out when absent.
Json serialize_update_info(const UpdateManifest& manifest);

// GET <bucket>/vendelo/latest.json with "cache-control: no-cache". None when the answer
// is outside 2xx; errors are the client's texts (an unreadable body: its decode text).
Result<std::optional<UpdateManifest>> fetch_update_manifest(const store::StoreClient& client);

// The update info when the published version is greater than `running_version`
// (parse_version order), else null.
Result<Json> check_for_update(const store::StoreClient& client, std::string_view running_version);

} // namespace vendelo::update
