/*
 * Writes, finds and deletes per-user uninstall entries through a registry store, and takes the
 * program itself off the machine. Key names are lossy, so two ids can want the same one; an
 * entry's real owner is the id in the deep link that ends its UninstallString. Registration writes
 * that link, while lookup, removal and the choice of a free key read it back through entry_owner,
 * so writer and reader must agree on its form and its place at the end of the command.
 */
#include "uninstall/win_uninstall.h"

#include <system_error>

#include "core/app.h"
#include "platform/process_id.h"
#include "shortcuts/names.h"
#include "util/text.h"

namespace vendelo::win_uninstall {

namespace fs = std::filesystem;
using platform::Hive;
using platform::RegistryValue;

namespace {

// Package key names start with "Vendelo." including the dot, so no package id can match or take
// this entry.
constexpr std::string_view own_key_name = "Vendelo";
// entry_owner searches for this text, so it must stay the start of what shortcuts::uninstall_link
// returns; otherwise new entries would have no owner.
constexpr std::string_view link_prefix = "vendelo://uninstall/";

std::string package_key_name(std::string_view id)
{
    return "Vendelo." + sanitize_key_name(id);
}

// The n-th key an id with this key name may take: the name itself, then "<name> (2)",
// "<name> (3)"... A blank never comes out of sanitize_key_name, so these names are no
// other id's first choice.
std::string nth_key_name(const std::string& base, unsigned n)
{
    return n == 1 ? base : base + " (" + std::to_string(n) + ")";
}

// Accepts the base name, or the base followed by a number in the form nth_key_name builds. Case is
// ignored because registry key names are case-insensitive. For base "Vendelo.a", "Vendelo.a (2)"
// matches, while "Vendelo.ab" and "Vendelo.a ()" do not.
bool is_key_name_of(std::string_view name, std::string_view base)
{
    if (name.size() < base.size() || !text::equals_ignoring_ascii_case(name.substr(0, base.size()), base))
        return false;
    std::string_view rest = name.substr(base.size());
    if (rest.empty())
        return true;
    if (rest.size() < 4 || rest.substr(0, 2) != " (" || rest.back() != ')')
        return false;
    // Leaves out the blank and both parentheses: " (12)" has 5 characters, so 2 of them from
    // position 2 give "12".
    for (char c : rest.substr(2, rest.size() - 3)) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The subkeys of the Uninstall key that an entry of this id may be in; a missing
// Uninstall key holds none.
Result<std::vector<std::string>> existing_key_names(const platform::RegistryStore& registry, std::string_view id)
{
    std::vector<std::string> names;
    auto subkeys = registry.subkeys(Hive::CurrentUser, uninstall_key);
    if (!subkeys.ok()) {
        // Must equal the store's message exactly. With another wording, unregister would fail
        // where there is simply nothing to delete.
        if (subkeys.error().message() == "registry key not found")
            return names;
        return subkeys.release_error();
    }
    std::string base = package_key_name(id);
    for (auto& name : subkeys.value()) {
        if (is_key_name_of(name, base))
            names.push_back(std::move(name));
    }
    return names;
}

std::string full_key(std::string_view name)
{
    return std::string(uninstall_key) + "\\" + std::string(name);
}

// The id's own entry, else the first of its key names that is free or that no id claims.
std::string key_to_write(const platform::RegistryStore& registry, std::string_view id)
{
    // Reusing the id's own key makes a repeated registration overwrite its entry instead of adding
    // a second one.
    if (auto own = find_package_entry(registry, id))
        return *own;
    auto listed = existing_key_names(registry, id);
    std::vector<std::string> existing = listed.ok() ? listed.release_value() : std::vector<std::string> {};
    std::string base = package_key_name(id);
    // The list is finite, so some number is free and the loop ends. If "a/b" holds "Vendelo.a_b",
    // then "a b", which sanitises alike, finds n = 1 owned and gets "Vendelo.a_b (2)".
    for (unsigned n = 1;; ++n) {
        std::string name = nth_key_name(base, n);
        bool taken = false;
        for (const auto& e : existing)
            taken = taken || text::equals_ignoring_ascii_case(e, name);
        if (!taken || !entry_owner(registry, full_key(name)))
            return full_key(name);
    }
}

std::string own_key()
{
    return std::string(uninstall_key) + "\\" + std::string(own_key_name);
}

std::string path_text(const fs::path& path)
{
    return text::to_valid_utf8(path.string());
}

// Creates the key, then stops at the first value that fails. InstallLocation and UninstallString
// are read back by recorded_install_folder and entry_owner, so the value names must agree there.
Status write_entry(platform::RegistryStore& registry, const std::string& key, std::string_view display_name,
    std::string_view version, const std::string& location, const std::string& icon, const std::string& uninstall,
    uint64_t size)
{
    TRY_STATUS(registry.create_key(Hive::CurrentUser, key));
    auto set = [&](std::string_view name, RegistryValue value) {
        return registry.set_value(Hive::CurrentUser, key, name, value);
    };
    TRY_STATUS(set("DisplayName", RegistryValue::string(std::string(display_name))));
    TRY_STATUS(set("DisplayVersion", RegistryValue::string(std::string(version))));
    TRY_STATUS(set("Publisher", RegistryValue::string("Quorvane")));
    TRY_STATUS(set("InstallLocation", RegistryValue::string(location)));
    TRY_STATUS(set("DisplayIcon", RegistryValue::string(icon)));
    TRY_STATUS(set("UninstallString", RegistryValue::string(uninstall)));
    TRY_STATUS(set("QuietUninstallString", RegistryValue::string(uninstall)));
    TRY_STATUS(set("EstimatedSize", RegistryValue::dword(estimated_size_kib(size))));
    TRY_STATUS(set("NoModify", RegistryValue::dword(1)));
    TRY_STATUS(set("NoRepair", RegistryValue::dword(1)));
    return {};
}

std::string in_double_quotes(const std::string& text)
{
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

} // namespace

// Different ids can give one name ("a/b" and "a b" both become "a_b"), which is why callers check
// entry_owner. Blanks, parentheses and backslashes are replaced, so an id can neither imitate a "
// (2)" suffix nor add a key level.
std::string sanitize_key_name(std::string_view id)
{
    std::string out;
    for (size_t i = 0; i < id.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(id[i]);
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-' || c == '.';
        if (keep) {
            out += static_cast<char>(c);
            continue;
        }
        out += '_';
        // One "_" per character: skip the continuation bytes of a multi-byte one.
        while (i + 1 < id.size() && (static_cast<unsigned char>(id[i + 1]) & 0xC0) == 0x80)
            ++i;
    }
    return out;
}

std::string package_key(std::string_view id)
{
    return full_key(package_key_name(id));
}

std::optional<std::string> entry_owner(const platform::RegistryStore& registry, std::string_view key)
{
    auto command = registry.read_string(Hive::CurrentUser, key, "UninstallString");
    if (!command)
        return std::nullopt;
    // The last occurrence counts, since the launcher path before the link could contain the same
    // text. Everything after the prefix is taken as the id, so nothing may follow the link.
    size_t at = command->rfind(link_prefix);
    if (at == std::string::npos)
        return std::nullopt;
    return text::percent_decode(std::string_view(*command).substr(at + link_prefix.size()));
}

// Key names only narrow the candidates; the exact comparison with the decoded id decides. Ids
// "App" and "app" share key names but not an entry. A failed listing looks like no entry here.
std::optional<std::string> find_package_entry(const platform::RegistryStore& registry, std::string_view id)
{
    auto names = existing_key_names(registry, id);
    if (!names.ok())
        return std::nullopt;
    for (const auto& name : names.value()) {
        std::string key = full_key(name);
        if (entry_owner(registry, key) == id)
            return key;
    }
    return std::nullopt;
}

std::optional<fs::path> recorded_install_folder(const platform::RegistryStore& registry, std::string_view id)
{
    auto key = find_package_entry(registry, id);
    if (!key)
        return std::nullopt;
    auto location = registry.read_string(Hive::CurrentUser, *key, "InstallLocation");
    if (!location || location->empty())
        return std::nullopt;
    return fs::path(*location);
}

uint32_t estimated_size_kib(uint64_t bytes)
{
    // Rounds down, so 1536 bytes give 1. At 4 TiB the quotient is 4294967296, one too many for 32
    // bits, and the cast alone would wrap it to 0.
    uint64_t kib = bytes / 1024;
    return kib > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(kib);
}

Status register_package(platform::RegistryStore& registry, const std::optional<fs::path>& launcher,
    std::string_view id, std::string_view name, std::string_view version, const fs::path& folder,
    const fs::path& executable, uint64_t size)
{
    std::string launcher_text = launcher ? path_text(*launcher) : std::string();
    // An unknown launcher leaves an empty pair of quotes; the link still follows, so the entry
    // keeps its owner.
    std::string uninstall = in_double_quotes(launcher_text);
    uninstall += ' ';
    uninstall += shortcuts::uninstall_link(id);
    return write_entry(registry, key_to_write(registry, id), name, version, path_text(folder),
        path_text(executable), uninstall, size);
}

// The command carries a switch instead of a deep link, so entry_owner finds no owner here. The key
// is fixed, and a repeated call overwrites its values.
Status register_self(platform::RegistryStore& registry, std::string_view version, const fs::path& executable,
    uint64_t size)
{
    std::string location = executable.has_parent_path() ? path_text(executable.parent_path()) : std::string();
    std::string uninstall = in_double_quotes(path_text(executable));
    uninstall += " --uninstall-self";
    return write_entry(registry, own_key(), "Vendelo", version, location, path_text(executable), uninstall, size);
}

Status unregister(platform::RegistryStore& registry, std::string_view id)
{
    // find_package_entry turns a listing failure into "no entry", which counts as success below.
    // Listing first hands that error to the caller.
    TRY_STATUS(existing_key_names(registry, id));
    auto key = find_package_entry(registry, id);
    if (!key)
        return {};
    return registry.delete_tree(Hive::CurrentUser, *key);
}

std::optional<fs::path> data_folder(const platform::KnownFolders& folders)
{
    // Joining onto an empty base would give a relative path, and uninstall_self would then remove
    // a tree below the current directory.
    if (!folders.local_app_data || folders.local_app_data->empty())
        return std::nullopt;
    return *folders.local_app_data / "Quorvane" / "Vendelo";
}

// A step whose part is absent is skipped, and a failed step does not stop the next. The executable
// comes last and its deletion is only started here, since it has to wait for the process `pid` to
// end.
void uninstall_self(const SelfUninstall& self)
{
    if (self.registry)
        (void)self.registry->delete_tree(Hive::CurrentUser, own_key());
    if (self.data_folder) {
        std::error_code ec;
        fs::remove_all(*self.data_folder, ec);
    }
    if (self.executable && self.start_self_delete)
        (void)self.start_self_delete(self.pid, *self.executable);
}

} // namespace vendelo::win_uninstall

namespace vendelo::win_uninstall {

// The registry pointer is borrowed from the App's services, which must stay alive during the call.
void uninstall_self(App& app)
{
    SelfUninstall self;
    self.registry = app.services().registry.get();
    self.data_folder = data_folder(app.folders());
    self.executable = app.executable_path();
    self.pid = platform::current_process_id();
    self.start_self_delete = app.services().self_delete;
    uninstall_self(self);
}

} // namespace vendelo::win_uninstall
