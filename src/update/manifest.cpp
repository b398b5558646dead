/*
 * Fetches the published update manifest, checks its shape and turns it into the answer for the
 * page. The check fetches, parses, compares versions and serialises, keeping three outcomes apart:
 * an error, null when there is nothing to offer, and the update's details.
 */
#include "update/manifest.h"

#include "update/versions.h"
#include "util/json_read.h"

namespace vendelo::update {

Result<UpdateManifest> update_manifest_from_json(std::string_view text)
{
    // Duplicates survive parsing so that the record reader can refuse a repeated key instead of
    // one value silently winning.
    auto parsed = TRY(parse_json_keeping_duplicates(text));
    if (!parsed.is_object())
        return json_invalid_type(parsed, "struct UpdateManifest");
    UpdateManifest manifest;
    RecordReader record("UpdateManifest");
    record.required("version", manifest.version)
        .required("url", manifest.url)
        .optional("notes", manifest.notes)
        .optional("pubDate", manifest.pub_date)
        .optional("sha256", manifest.sha256);
    TRY_STATUS(record.read(parsed));
    return manifest;
}

Json serialize_update_info(const UpdateManifest& manifest)
{
    Json info = Json::object();
    info["version"] = manifest.version;
    info["body"] = manifest.notes ? Json(*manifest.notes) : Json(nullptr);
    info["date"] = manifest.pub_date ? Json(*manifest.pub_date) : Json(nullptr);
    if (manifest.sha256)
        info["sha256"] = *manifest.sha256;
    return info;
}

Result<std::optional<UpdateManifest>> fetch_update_manifest(const store::StoreClient& client)
{
    std::string url = client.settings().bucket_origin + "/vendelo/latest.json";
    auto reply = TRY(client.get_text(url, { { "cache-control", "no-cache" } }, std::nullopt, store::Hops::secure_only));
    if (reply.status < 200 || reply.status > 299)
        return std::optional<UpdateManifest>();
    auto manifest = update_manifest_from_json(reply.body);
    // The parser's own message is dropped; callers get the client's decode text for this address.
    if (!manifest.ok())
        return Error(store::decode_error_text(url));
    return std::optional<UpdateManifest>(manifest.release_value());
}

Result<Json> check_for_update(const store::StoreClient& client, std::string_view running_version)
{
    auto manifest = TRY(fetch_update_manifest(client));
    // The empty case comes first because the comparison dereferences the manifest. Equal versions
    // also give null: running 1.4.0 with 1.4.0 published offers nothing.
    if (!manifest || parse_version(manifest->version) <= parse_version(running_version))
        return Json(nullptr);
    return serialize_update_info(*manifest);
}

} // namespace vendelo::update
