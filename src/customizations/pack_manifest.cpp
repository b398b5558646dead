/*
 * Converts a pack's manifest between its struct and JSON, and formats the time stamp that goes
 * into it. Reading from a pack finds the entry, extracts it under a size limit and hands the text
 * to the JSON path, where a record reader checks each field.
 */
#include "customizations/pack_manifest.h"

#include "util/json_read.h"
#include "zip/reader.h"

#include <cstdio>

namespace vendelo::customizations {

namespace {

// A manifest is a few hundred bytes; anything far larger is not ours.
constexpr std::uint64_t max_manifest_bytes = 1024 * 1024;

// Reads the nested object; its failure passes through the outer record's read.
Status read_counts(const Json& value, PackCounts& out)
{
    RecordReader record("Counts");
    record.required("items", out.items).required("assets", out.assets).required("sounds", out.sounds);
    return record.read(value);
}

} // namespace

Json serialize_export_manifest(const ExportManifest& manifest)
{
    Json object = Json::object();
    object["version"] = manifest.version;
    object["createdAt"] = manifest.created_at;
    // An absent value leaves the key out rather than writing null.
    if (manifest.author)
        object["author"] = *manifest.author;
    if (manifest.description)
        object["description"] = *manifest.description;
    Json counts = Json::object();
    counts["items"] = manifest.counts.items;
    counts["assets"] = manifest.counts.assets;
    counts["sounds"] = manifest.counts.sounds;
    object["counts"] = std::move(counts);
    return object;
}

Result<ExportManifest> export_manifest_from_json(std::string_view text)
{
    // Repeated keys survive parsing so that the record reader can refuse them.
    auto parsed = TRY(parse_json_keeping_duplicates(text));
    ExportManifest manifest;
    RecordReader record("ExportManifest");
    record.required("version", manifest.version)
        .required("createdAt", manifest.created_at)
        .optional("author", manifest.author)
        .optional("description", manifest.description)
        .field("counts", true, [&](const Json& v) { return read_counts(v, manifest.counts); });
    TRY_STATUS(record.read(parsed));
    return manifest;
}

Result<ExportManifest> read_pack_manifest(const zip::Reader& pack)
{
    auto index = pack.find("manifest.json");
    // The trial open makes an entry that exists but cannot be opened report the same error as an
    // absent one.
    if (!index || !pack.open_entry(*index).ok())
        return Error("not a valid .vdkit (missing manifest.json)");
    // The limit bounds the memory an oversized entry can take.
    auto bytes = TRY(pack.extract_to_memory(*index, max_manifest_bytes));
    return export_manifest_from_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string rfc3339_utc(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    auto nanos = floor<nanoseconds>(time);
    // Rounding down, not toward zero, keeps the time of day non-negative before 1970: one second
    // before the epoch gives day -1 and 23:59:59.
    auto day = floor<days>(nanos);
    year_month_day date(day);
    hh_mm_ss clock(nanos - day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    std::string out = text;
    auto fraction = static_cast<long long>(clock.subseconds().count());
    if (fraction != 0) {
        // Padding to nine digits keeps leading zeros: 500000 ns prints as ".000500000" and is cut
        // to ".000500", while 589000000 ns ends as ".589".
        std::snprintf(text, sizeof text, ".%09lld", fraction);
        std::string digits = text;
        // Drop whole groups of three trailing zeros.
        while (digits.size() > 4 && digits.compare(digits.size() - 3, 3, "000") == 0)
            digits.resize(digits.size() - 3);
        out += digits;
    }
    return out + "+00:00";
}

} // namespace vendelo::customizations
