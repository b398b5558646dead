// The package manifest: its model, the two stored forms (manifest.velk, manifest.json),
// the reader of a package file and the JSON form that travels over the bridge.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/json_read.h"
#include "util/result.h"

namespace vendelo::installer {

struct Shortcuts {
    bool desktop = false;
    bool start_menu = false;
    bool operator==(const Shortcuts&) const = default;
};

struct Manifest {
    std::string id;
    std::string name;
    std::string version;
    std::string type;
    std::array<std::string, 2> gradient;
    std::string executable;
    uint64_t size = 0;
    std::vector<std::string> deps;
    Shortcuts shortcuts;
    std::string pre_install;
    std::string post_install;
    std::optional<std::string> password_hash;
    bool operator==(const Manifest&) const = default;
};

// Reads the manifest of the package at `path`: "manifest.velk" when it can be opened,
// else "manifest.json". Errors (outermost message only): "cannot open <path>",
// "not a valid .vdpkg file", "failed to read manifest.velk",
// "manifest.velk missing/invalid gradient", "manifest.velk missing required field: <key>",
// "manifest.velk/json not found in package", "failed to read manifest.json",
// "failed to parse manifest.json".
Result<Manifest> read_package_manifest(const std::filesystem::path& path);

// The velk form from its text (byte-order marks already removed).
Result<Manifest> manifest_from_velk(std::string_view text);
// The text of manifest.json: a listed key given twice fails; any failure is returned with
// the JSON reader's message.
Result<Manifest> manifest_from_json(std::string_view text);
// An already parsed value from the page: a repeated key keeps its last value.
Result<Manifest> manifest_from_ipc(const Json& value);

// The JSON form: all twelve members, in declaration order.
Json serialize_manifest(const Manifest&);
Json serialize_shortcuts(const Shortcuts&);
// Writes the member "gradient" (bottom colour first) into `object`.
void serialize_gradient_field(Json& object, const std::array<std::string, 2>& gradient);

// A manifest entry larger than this is refused rather than read into memory.
inline constexpr uint64_t max_manifest_bytes = 16 * 1024 * 1024;

} // namespace vendelo::installer

namespace vendelo {
template<>
struct JsonRead<installer::Manifest> {
    static Result<installer::Manifest> read(const Json& value) { return installer::manifest_from_ipc(value); }
};
} // namespace vendelo
