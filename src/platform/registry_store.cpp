/*
 * Answers registry queries from one JSON document per hive, with overlay trees merged in behind
 * it, and edits the document alone. A read cleans the key, loads the document and the trees,
 * checks existence and denial, then gathers names or values from both. A write goes through one
 * helper that holds the hive's lock from load to replacement, while a callback alters the document
 * in memory or reports that nothing changed. Reads take no lock.
 */
#include "platform/registry_store.h"

#include "platform/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/known_folders.h"
#include "platform/registry_tree.h"
#include "platform/wine_registry.h"
#include "util/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vendelo::platform {

namespace fs = std::filesystem;
using Document = nlohmann::ordered_json;

namespace {

constexpr const char* deny_marker = "@deny";

// Key paths are cleaned as the overlay trees clean theirs.
const auto& clean_key = clean_registry_key;

// The separator test keeps siblings with a common prefix apart: below `SOFTWARE\Valve`,
// `SOFTWARE\Valve\Steam` passes, but `SOFTWARE\Valve2` fails because its character at index 14 is
// `2`. The empty key is the hive's root, so every non-empty key lies below it.
bool is_under(std::string_view doc_key, std::string_view key)
{
    // doc_key strictly below key (both cleaned)
    if (key.empty())
        return !doc_key.empty();
    return doc_key.size() > key.size() && doc_key[key.size()] == '\\' && text::equals_ignoring_ascii_case(doc_key.substr(0, key.size()), key);
}

const char* hive_name(Hive hive) { return hive == Hive::CurrentUser ? "HKCU" : "HKLM"; }

// A damaged or missing document reads as empty: a reader finds nothing.
Document read_document(const fs::path& path, bool* damaged = nullptr)
{
    // A missing file leaves the damaged flag alone, so a first write can create the document. Only
    // content that does not parse, an empty file included, or that is not an object sets it.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Document::object();
    std::stringstream buffer;
    buffer << in.rdbuf();
    // With exceptions switched off, a parse error comes back as a discarded value, which the next
    // test catches.
    Document doc = Document::parse(buffer.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        if (damaged)
            *damaged = true;
        return Document::object();
    }
    return doc;
}

// Accepts a bare string, or an object whose data has the JSON kind its type calls for. Everything
// else is an error, which key_values turns into a left-out value.
Result<RegistryValue> value_from_json(const Document& j)
{
    if (j.is_string())
        return RegistryValue::string(j.get<std::string>());
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string() || !j.contains("data"))
        return Error("malformed registry value");
    std::string type = j["type"].get<std::string>();
    const auto& data = j["data"];
    RegistryValue v;
    if ((type == "REG_SZ" || type == "REG_EXPAND_SZ" || type == "REG_BINARY") && data.is_string()) {
        v.type = type == "REG_SZ" ? RegistryType::String : type == "REG_EXPAND_SZ" ? RegistryType::ExpandString
                                                                                   : RegistryType::Binary;
        v.text = data.get<std::string>();
        return v;
    }
    // The JSON library may hold a whole number as signed or unsigned, so both are taken unless
    // negative. For REG_DWORD 4294967295 is the largest accepted number; 4294967296 is refused,
    // not truncated.
    if ((type == "REG_DWORD" || type == "REG_QWORD") && (data.is_number_unsigned() || (data.is_number_integer() && data.get<std::int64_t>() >= 0))) {
        v.type = type == "REG_DWORD" ? RegistryType::DWord : RegistryType::QWord;
        v.number = data.get<std::uint64_t>();
        if (v.type == RegistryType::DWord && v.number > 0xffffffffULL)
            return Error("malformed registry value");
        return v;
    }
    if (type == "REG_MULTI_SZ" && data.is_array()) {
        v.type = RegistryType::MultiString;
        for (const auto& s : data) {
            if (!s.is_string())
                return Error("malformed registry value");
            v.strings.push_back(s.get<std::string>());
        }
        return v;
    }
    return Error("malformed registry value");
}

// The inverse of value_from_json. A DWord is masked to 32 bits, so a number of 0x100000001 is
// stored as 1 and passes the range check when read back.
Document value_to_json(const RegistryValue& v)
{
    switch (v.type) {
    case RegistryType::String:
        return v.text;
    case RegistryType::ExpandString:
        return { { "type", "REG_EXPAND_SZ" }, { "data", v.text } };
    case RegistryType::Binary:
        return { { "type", "REG_BINARY" }, { "data", v.text } };
    case RegistryType::DWord:
        return { { "type", "REG_DWORD" }, { "data", v.number & 0xffffffffULL } };
    case RegistryType::QWord:
        return { { "type", "REG_QWORD" }, { "data", v.number } };
    case RegistryType::MultiString:
        return { { "type", "REG_MULTI_SZ" }, { "data", v.strings } };
    }
    return nullptr;
}

// The document entry whose name equals the key, or end().
Document::iterator find_key(Document& doc, std::string_view key)
{
    // A scan, not a direct lookup, because a stored name may differ from the key in case or carry
    // extra backslashes. The first match in document order wins.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (text::equals_ignoring_ascii_case(clean_key(it.key()), key))
            return it;
    }
    return doc.end();
}

// The root exists even in an empty document. For other keys an entry further down is enough:
// `SOFTWARE\Valve\Steam` alone makes `SOFTWARE` and `SOFTWARE\Valve` exist.
bool key_exists(const Document& doc, std::string_view key)
{
    if (key.empty())
        return true;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        std::string k = clean_key(it.key());
        if (text::equals_ignoring_ascii_case(k, key) || is_under(k, key))
            return true;
    }
    return false;
}

// The key or one of its ancestors carries "@deny": true.
bool key_denied(const Document& doc, std::string_view key)
{
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!it->is_object())
            continue;
        auto deny = it->find(deny_marker);
        // Only a boolean true denies; false or the string "true" has no effect.
        if (deny == it->end() || !deny->is_boolean() || !deny->get<bool>())
            continue;
        std::string k = clean_key(it.key());
        // The requested key comes first here, the reverse of key_exists, because a denial reaches
        // downwards: one on `SOFTWARE\Locked` covers `SOFTWARE\Locked\Sub` but leaves `SOFTWARE`
        // open.
        if (text::equals_ignoring_ascii_case(k, key) || is_under(key, k))
            return true;
    }
    return false;
}

// Existence is tested first, so a key below a denied one that no source holds reports "registry
// key not found", not "access denied".
Status check_open(const Document& doc, std::string_view key, const OverlayTrees& trees = {})
{
    if (!key_exists(doc, key) && !overlays_have_key(trees, key))
        return Error("registry key not found");
    if (key_denied(doc, key))
        return Error("access denied");
    return {};
}

} // namespace

fs::path RegistryStore::default_directory()
{
    // An empty variable counts as unset; used as a path, it would put the documents in the working
    // folder.
    if (const char* dir = std::getenv("VENDELO_REGISTRY_DIR"); dir && *dir)
        return dir;
    return xdg_home(XdgHome::state).value_or("/.local/state") / "vendelo" / "registry";
}

RegistryStore RegistryStore::open_default()
{
    RegistryStore store(default_directory());
    // Without a Wine registry the store works on its documents alone.
    if (auto wine = default_wine_registry())
        store.add_overlay(std::move(wine));
    return store;
}

RegistryStore::RegistryStore(fs::path directory)
    : m_directory(std::move(directory))
{
}

fs::path RegistryStore::document_path(Hive hive) const
{
    return m_directory / (std::string(hive_name(hive)) + ".json");
}

Status RegistryStore::open_key(Hive hive, std::string_view key) const
{
    Document doc = read_document(document_path(hive));
    return check_open(doc, clean_key(key), read_overlays(m_overlays, hive));
}

namespace {

// What the read functions share, on a document and overlay trees read once.
std::vector<std::string> subkey_names(const Document& doc, const OverlayTrees& trees, const std::string& key)
{
    std::vector<std::string> names;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        std::string k = clean_key(it.key());
        if (!is_under(k, key))
            continue;
        // Cuts out the one component after the key. For `SOFTWARE` start is 9, so
        // `SOFTWARE\Valve\Steam` gives the text from 9 up to the backslash at 14, `Valve`. The
        // root has no separator to skip, so start is 0.
        size_t start = key.empty() ? 0 : key.size() + 1;
        size_t end = k.find('\\', start);
        std::string name = k.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool seen = false;
        for (const auto& n : names)
            seen = seen || text::equals_ignoring_ascii_case(n, name);
        if (!seen)
            names.push_back(std::move(name));
    }
    // The document's names are already in the list, so its spelling wins where an overlay's
    // differs only in case.
    merge_overlay_subkeys(trees, key, names);
    // Comparing folded characters as unsigned bytes puts non-ASCII UTF-8 names after ASCII ones,
    // whether or not char is signed.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(text::to_ascii_lower(x)) < static_cast<unsigned char>(text::to_ascii_lower(y));
        });
    });
    return names;
}

std::vector<std::pair<std::string, RegistryValue>> key_values(Document& doc, const OverlayTrees& trees, const std::string& key,
    const std::vector<std::string>& names = {})
{
    std::vector<std::pair<std::string, RegistryValue>> out;
    // A key may exist only in an overlay or as an implied ancestor, so a missing entry is no
    // error: the document then adds nothing.
    auto it = find_key(doc, key);
    if (it != doc.end() && it->is_object()) {
        for (auto v = it->begin(); v != it->end(); ++v) {
            bool wanted = names.empty();
            for (size_t i = 0; i < names.size() && !wanted; ++i)
                wanted = text::equals_ignoring_ascii_case(names[i], v.key());
            // The marker is never handed out as a value, even when it is false.
            if (v.key() == deny_marker || !wanted)
                continue;
            auto value = value_from_json(v.value());
            // A malformed value is dropped silently, so an overlay's value of the same name can
            // take its place in the merge below.
            if (value.ok())
                out.emplace_back(v.key(), value.release_value());
        }
    }
    merge_overlay_values(trees, key, out, names);
    return out;
}

} // namespace

Result<std::vector<std::string>> RegistryStore::subkeys(Hive hive, std::string_view raw_key) const
{
    std::string key = clean_key(raw_key);
    Document doc = read_document(document_path(hive));
    OverlayTrees trees = read_overlays(m_overlays, hive);
    TRY_STATUS(check_open(doc, key, trees));
    return subkey_names(doc, trees, key);
}

Result<std::vector<std::pair<std::string, RegistryValue>>> RegistryStore::values(Hive hive, std::string_view raw_key) const
{
    std::string key = clean_key(raw_key);
    Document doc = read_document(document_path(hive));
    OverlayTrees trees = read_overlays(m_overlays, hive);
    TRY_STATUS(check_open(doc, key, trees));
    return key_values(doc, trees, key);
}

Result<std::vector<std::pair<std::string, std::vector<std::pair<std::string, RegistryValue>>>>>
RegistryStore::subkey_values(Hive hive, std::string_view raw_key, const std::vector<std::string>& names) const
{
    std::string key = clean_key(raw_key);
    Document doc = read_document(document_path(hive));
    OverlayTrees trees = read_overlays(m_overlays, hive);
    TRY_STATUS(check_open(doc, key, trees));
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, RegistryValue>>>> out;
    for (auto& name : subkey_names(doc, trees, key)) {
        std::string path = key + "\\" + name;
        // A key that opens can still have a denied child, hence a check for each one. The path is
        // built beforehand because name is moved away here.
        if (check_open(doc, path, trees).ok())
            out.emplace_back(std::move(name), key_values(doc, trees, path, names));
    }
    return out;
}

Result<std::optional<RegistryValue>> RegistryStore::get_value(Hive hive, std::string_view key, std::string_view name) const
{
    auto all = TRY(values(hive, key));
    for (auto& [n, v] : all) {
        if (text::equals_ignoring_ascii_case(n, name))
            return std::optional<RegistryValue>(std::move(v));
    }
    return std::optional<RegistryValue>();
}

std::optional<std::string> RegistryStore::read_string(Hive hive, std::string_view key, std::string_view name) const
{
    auto value = get_value(hive, key, name);
    // An error, a missing value and a value of another type all end as nullopt, so a caller cannot
    // tell them apart. The optional is tested before it is dereferenced.
    if (!value.ok() || !value.value() || !value.value()->is_string())
        return std::nullopt;
    return value.value()->text;
}

namespace {

// Read-modify-write of one hive document under its lock.
template<typename Edit>
Status edit_document(const fs::path& directory, Hive hive, Edit edit)
{
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec)
        return Error(ec.message());
    // Taken before the document is read, so that two writers cannot start from the same content
    // and lose one edit. The lock has a file of its own because the document is replaced by each
    // write, and a lock on it would stay with the old file.
    auto lock = TRY(FileLock::acquire(directory / (std::string(hive_name(hive)) + ".lock"), 0600));
    fs::path path = directory / (std::string(hive_name(hive)) + ".json");
    bool damaged = false;
    Document doc = read_document(path, &damaged);
    // The document reads as empty at this point, so writing on would replace the damaged file with
    // nothing but the new edit.
    if (damaged)
        return Error("registry document is damaged: " + path.string());
    // Callbacks start from true; one that finds nothing to do clears it, which skips the rewrite.
    bool changed = true;
    TRY_STATUS(edit(doc, changed));
    if (!changed)
        return {};
    // One fixed temporary name: the lock keeps writers of a hive apart.
    fs::path temp = path;
    temp += ".tmp";
    return replace_file(path, doc.dump(2) + "\n", { .temp = temp, .mode = 0600 });
}

} // namespace

Status RegistryStore::create_key(Hive hive, std::string_view raw_key)
{
    std::string key = clean_key(raw_key);
    if (key.empty())
        return Error("empty registry key");
    return edit_document(m_directory, hive, [&](Document& doc, bool& changed) -> Status {
        if (key_denied(doc, key))
            return Error("access denied");
        // Only an entry of its own counts. An implied ancestor still gets one, and so goes on
        // existing when the keys below it are deleted.
        if (find_key(doc, key) != doc.end()) {
            changed = false;
            return {};
        }
        doc[key] = Document::object();
        return {};
    });
}

Status RegistryStore::set_value(Hive hive, std::string_view raw_key, std::string_view name, const RegistryValue& value)
{
    std::string key = clean_key(raw_key);
    if (key.empty())
        return Error("empty registry key");
    // Reads skip the marker's name, so a value stored under it could not be read back.
    if (name == deny_marker)
        return Error("invalid value name");
    return edit_document(m_directory, hive, [&](Document& doc, bool&) -> Status {
        if (key_denied(doc, key))
            return Error("access denied");
        auto it = find_key(doc, key);
        if (it == doc.end()) {
            doc[key] = Document::object();
            // Looked up afresh because the insertion invalidates iterators: ordered_json keeps its
            // entries in a vector.
            it = find_key(doc, key);
        }
        // An entry that is not an object cannot hold values, so it is replaced by an empty one.
        if (!it->is_object())
            *it = Document::object();
        for (auto v = it->begin(); v != it->end(); ++v) {
            // The value is overwritten in place and keeps its stored spelling and position:
            // setting `steampath` updates an existing `SteamPath`.
            if (text::equals_ignoring_ascii_case(v.key(), name)) {
                v.value() = value_to_json(value);
                return {};
            }
        }
        (*it)[std::string(name)] = value_to_json(value);
        return {};
    });
}

Status RegistryStore::delete_value(Hive hive, std::string_view raw_key, std::string_view name)
{
    std::string key = clean_key(raw_key);
    return edit_document(m_directory, hive, [&](Document& doc, bool& changed) -> Status {
        if (key_denied(doc, key))
            return Error("access denied");
        auto it = find_key(doc, key);
        // Only a real erase sets this back to true, so a missing key or value is a success that
        // leaves the file untouched.
        changed = false;
        if (it == doc.end() || !it->is_object())
            return {};
        for (auto v = it->begin(); v != it->end(); ++v) {
            if (text::equals_ignoring_ascii_case(v.key(), name)) {
                // Erasing invalidates the loop's iterator, so the function has to return without
                // another step.
                it->erase(v.key());
                changed = true;
                return {};
            }
        }
        return {};
    });
}

Status RegistryStore::delete_tree(Hive hive, std::string_view raw_key)
{
    std::string key = clean_key(raw_key);
    if (key.empty())
        return Error("empty registry key");
    return edit_document(m_directory, hive, [&](Document& doc, bool& changed) -> Status {
        if (key_denied(doc, key))
            return Error("access denied");
        // Names are collected first and erased afterwards, since erasing during the scan would
        // invalidate its iterator. They are kept as stored, not cleaned, because erase matches the
        // exact text.
        std::vector<std::string> doomed;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            std::string k = clean_key(it.key());
            if (text::equals_ignoring_ascii_case(k, key) || is_under(k, key))
                doomed.push_back(it.key());
        }
        changed = !doomed.empty();
        for (const auto& k : doomed)
            doc.erase(k);
        return {};
    });
}

} // namespace vendelo::platform
