// The description a customization pack (.vdkit) carries in its "manifest.json":
// who made it, when, and how much art it holds. Pure values; any thread.
#pragma once

#include "util/json.h"
#include "util/result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vendelo::zip {
class Reader;
}

namespace vendelo::customizations {

struct PackCounts {
    std::uint64_t items = 0;  // items of the exported data.velk
    std::uint64_t assets = 0; // files directly in apps/ and games/ that are not sounds
    std::uint64_t sounds = 0; // files directly in apps/ and games/ that are sounds
    bool operator==(const PackCounts&) const = default;
};

struct ExportManifest {
    std::string version = "1.0.0";
    std::string created_at;
    std::optional<std::string> author;
    std::optional<std::string> description;
    PackCounts counts;
    bool operator==(const ExportManifest&) const = default;
};

// Keys in the order version, createdAt, author, description, counts; author and
// description left out when absent.
Json serialize_export_manifest(const ExportManifest&);

// The text of "manifest.json": any failure is the JSON reader's message (syntax,
// a missing or repeated key, a wrong type). Unlisted keys are ignored; null
// author or description is none.
Result<ExportManifest> export_manifest_from_json(std::string_view text);

// The pack's "manifest.json", nothing else. Errors: "not a valid .vdkit (missing
// manifest.json)" when it is absent or cannot be opened, the zip reader's text
// when it cannot be read, else the JSON reader's.
Result<ExportManifest> read_pack_manifest(const zip::Reader& pack);

// RFC 3339 in UTC: fraction digits only as many groups of three as the time
// needs, offset "+00:00" ("2025-03-14T09:26:53.589+00:00").
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

} // namespace vendelo::customizations
