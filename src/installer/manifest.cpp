/*
 * Reads a package manifest into one Manifest, whichever form it came in, and writes it back as
 * JSON. read_package_manifest picks the archive entry, checks and cleans its text, then hands it
 * to manifest_from_velk or manifest_from_json. The JSON text and the value sent by the page meet
 * in read_manifest_record and differ only in how repeated keys are treated. The velk form uses
 * snake_case keys and tolerates malformed optional fields, while the JSON form uses camelCase
 * keys, the same ones serialize_manifest writes.
 */
#include "installer/manifest.h"

#include <velk/velk.h>

#include <algorithm>

#include "platform/exclusive_file.h"
#include "util/text.h"
#include "zip/reader.h"

namespace vendelo::installer {

namespace {

// The result is a view into the caller's buffer, so it must not outlive that buffer.
std::string_view strip_byte_order_marks(std::string_view text)
{
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    // Repeated marks are all removed. On a text shorter than three bytes substr gives a shorter
    // view, which cannot equal the mark, so empty input ends the loop.
    while (text.substr(0, bom.size()) == bom)
        text.remove_prefix(bom.size());
    return text;
}

// An absent key and a value of another type both read as empty text, so an optional field never
// fails the manifest.
std::string velk_string_field(const velk::Object& root, std::string_view key)
{
    const velk::Value* value = root.find(key);
    if (value && value->is_string())
        return std::string(value->as_string());
    return {};
}

// An empty string counts as present; only a missing key or a value that is not a string fails.
Result<std::string> require_manifest_field(const velk::Object& root, std::string_view key)
{
    const velk::Value* value = root.find(key);
    if (value && value->is_string())
        return std::string(value->as_string());
    // The key must stay the last word: manifest_velk_text takes whatever follows the last space as
    // the name of the refused field.
    return Error("manifest.velk missing required field: " + std::string(key));
}

Status read_gradient(const Json& value, std::array<std::string, 2>& out)
{
    return read_text_pair(value, out, "a tuple of size 2");
}

Status read_shortcuts(const Json& value, Shortcuts& out)
{
    RecordReader record("Shortcuts");
    record.required("desktop", out.desktop).required("startMenu", out.start_menu);
    return record.read(value);
}

// Declaration order; only "passwordHash" (the last) may be null.
constexpr const char* manifest_keys[] = { "id", "name", "version", "type", "gradient", "executable", "size",
    "deps", "shortcuts", "preInstall", "postInstall", "passwordHash" };

// Runs before the record reader, so a null in a listed member is refused whatever that reader
// would make of it.
Status refuse_nulls(const Json& value)
{
    // The positional form. With twelve elements i runs from 0 to 10, so a null at index 11, the
    // password hash, passes. Adding 1 to i instead of subtracting 1 from size() keeps an empty
    // array from wrapping around.
    if (value.is_array()) {
        for (size_t i = 0; i + 1 < value.size() && i + 1 < std::size(manifest_keys); ++i) {
            if (value[i].is_null())
                return json_invalid_type(value[i], "a value");
        }
    } else if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            // Unlisted keys are ignored, whatever they hold.
            bool listed = std::find(std::begin(manifest_keys), std::end(manifest_keys), key) != std::end(manifest_keys);
            if (member.is_null() && listed && key != "passwordHash")
                return json_invalid_type(member, "a value");
        }
    }
    return {};
}

Result<Manifest> read_manifest_record(const Json& value)
{
    TRY_STATUS(refuse_nulls(value));
    Manifest m;
    std::optional<std::string> password_hash;
    RecordReader record("Manifest");
    record.required("id", m.id)
        .required("name", m.name)
        .required("version", m.version)
        .required("type", m.type)
        .field("gradient", true, [&](const Json& v) { return read_gradient(v, m.gradient); })
        .optional("executable", m.executable)
        .required("size", m.size)
        .optional("deps", m.deps)
        .field("shortcuts", false, [&](const Json& v) { return read_shortcuts(v, m.shortcuts); })
        .optional("preInstall", m.pre_install)
        .optional("postInstall", m.post_install)
        .optional("passwordHash", password_hash);
    // The fields above are only bound by reference; they are filled here, so m and password_hash
    // must stay alive and in place until this returns.
    TRY_STATUS(record.read(value));
    m.password_hash = std::move(password_hash);
    return m;
}

} // namespace

// manifest_velk_text also reads its own output back through this function, so a change in what is
// accepted or dropped here changes which manifests can be packed.
Result<Manifest> manifest_from_velk(std::string_view text)
{
    // The parse yields an object, not a Result, so unusable text shows up below as a missing
    // gradient or field. The pointers taken from root are valid only while it lives.
    velk::Object root = velk::parse(text);
    Manifest m;

    const velk::Value* gradient = root.find("gradient");
    const velk::Array* colours = gradient ? gradient->if_array() : nullptr;
    // Checked before the required fields, so a manifest lacking both reports the gradient. The
    // size test comes before the indexing; colours after the second are ignored.
    if (!colours || colours->size() < 2 || !(*colours)[0].is_string() || !(*colours)[1].is_string())
        return Error("manifest.velk missing/invalid gradient");
    m.gradient = { std::string((*colours)[0].as_string()), std::string((*colours)[1].as_string()) };

    if (const velk::Value* deps = root.find("deps"); deps && deps->is_array()) {
        for (const auto& dep : deps->as_array()) {
            // Entries that are not strings are skipped, not refused: "a", 5, "b" gives "a" and
            // "b".
            if (dep.is_string())
                m.deps.emplace_back(dep.as_string());
        }
    }
    if (const velk::Value* shortcuts = root.find("shortcuts"); shortcuts && shortcuts->is_object()) {
        // A missing flag or one that is not a boolean counts as false.
        auto flag = [&](std::string_view key) {
            const velk::Value* v = shortcuts->find(key);
            return v && v->if_bool().value_or(false);
        };
        m.shortcuts = { flag("desktop"), flag("start_menu") };
    }
    // An empty hash means no password and leaves the optional unset.
    if (const velk::Value* hash = root.find("password_hash"); hash && hash->is_string() && !hash->as_string().empty())
        m.password_hash = hash->as_string();

    m.id = TRY(require_manifest_field(root, "id"));
    m.name = TRY(require_manifest_field(root, "name"));
    m.version = TRY(require_manifest_field(root, "version"));
    m.type = TRY(require_manifest_field(root, "type"));

    m.executable = velk_string_field(root, "executable");
    if (const velk::Value* size = root.find("size")) {
        auto n = size->if_int();
        // Zero, negative and non-integer sizes all become 0; casting -1 directly would give an
        // enormous unsigned size.
        m.size = n && *n > 0 ? static_cast<uint64_t>(*n) : 0;
    }
    m.pre_install = velk_string_field(root, "pre_install");
    m.post_install = velk_string_field(root, "post_install");
    return m;
}

Result<Manifest> manifest_from_json(std::string_view text)
{
    // Duplicates are kept in the parsed value so that the record reader still sees a repeated key
    // and can refuse it.
    auto parsed = parse_json_keeping_duplicates(text);
    if (!parsed.ok())
        return parsed.release_error();
    return read_manifest_record(parsed.value());
}

Result<Manifest> manifest_from_ipc(const Json& value)
{
    // Repeated keys are collapsed first, because the shared record reader would otherwise refuse
    // them.
    return read_manifest_record(json_without_duplicates(value));
}

Result<Manifest> read_package_manifest(const std::filesystem::path& path)
{
    TRY_STATUS(platform::check_input_file(path));
    auto opened = zip::Reader::open_file(path);
    // A file that cannot be opened keeps its own error; any other failure means the contents are
    // not a readable archive and is wrapped as such.
    if (!opened.ok()) {
        if (opened.error().kind() == ErrorKind::cannot_open)
            return opened.release_error(); // "cannot open <path>", with the system's reason below it
        return Error("not a valid .vdpkg file").caused_by(opened.error().full_text());
    }
    const zip::Reader& reader = opened.value();

    auto read_text = [&](size_t index, const char* failure) -> Result<std::string> {
        // The limit bounds the memory that one entry can take, whatever its compressed size.
        auto bytes = reader.extract_to_memory(index, max_manifest_bytes);
        if (!bytes.ok())
            return Error(failure).caused_by(bytes.error().full_text());
        std::string contents(bytes->begin(), bytes->end());
        if (!text::is_valid_utf8(contents))
            return Error(failure).caused_by("invalid UTF-8");
        // Copied into a new string because the stripped view points into contents, which ends with
        // this lambda.
        return std::string(strip_byte_order_marks(contents));
    };

    // The JSON entry is tried only when this one is absent or cannot be opened. Once it opens, a
    // failed read or parse is final and does not fall back.
    if (auto velk_index = reader.find("manifest.velk"); velk_index && reader.open_entry(*velk_index).ok()) {
        std::string text = TRY(read_text(*velk_index, "failed to read manifest.velk"));
        return manifest_from_velk(text);
    }
    auto json_index = reader.find("manifest.json");
    if (!json_index || !reader.open_entry(*json_index).ok())
        return Error("manifest.velk/json not found in package");
    std::string text = TRY(read_text(*json_index, "failed to read manifest.json"));
    // JSON parse errors get an outer message here, while those of the velk form are returned as
    // they are.
    auto manifest = manifest_from_json(text);
    if (!manifest.ok())
        return Error("failed to parse manifest.json").caused_by(manifest.error().full_text());
    return manifest;
}

void serialize_gradient_field(Json& object, const std::array<std::string, 2>& gradient)
{
    object["gradient"] = Json::array({ gradient[0], gradient[1] });
}

Json serialize_shortcuts(const Shortcuts& shortcuts)
{
    Json object = Json::object();
    object["desktop"] = shortcuts.desktop;
    object["startMenu"] = shortcuts.start_menu;
    return object;
}

Json serialize_manifest(const Manifest& m)
{
    Json object = Json::object();
    object["id"] = m.id;
    object["name"] = m.name;
    object["version"] = m.version;
    object["type"] = m.type;
    serialize_gradient_field(object, m.gradient);
    object["executable"] = m.executable;
    object["size"] = m.size;
    object["deps"] = m.deps;
    object["shortcuts"] = serialize_shortcuts(m.shortcuts);
    object["preInstall"] = m.pre_install;
    object["postInstall"] = m.post_install;
    // Written as null rather than left out, so the member is present without a password too;
    // refuse_nulls lets exactly this null back in.
    object["passwordHash"] = m.password_hash ? Json(*m.password_hash) : Json(nullptr);
    return object;
}

} // namespace vendelo::installer
