/*
 * Collects installed programs from the registry and the Steam library folder, then turns them into
 * a sorted list and JSON rows. Scan gathers candidates source by source into one vector, keeping
 * those whose folder exists on the host. sort_and_deduplicate then orders them, and the order of
 * the sources decides which of two equal names comes first. Install paths stay in the source's own
 * spelling throughout; the drive map is applied only to test or compare them. mark_running_program
 * works on the rows after serialize_scan_result has made them.
 */
#include "registry/installed_scan.h"

#include "catalog/unicode.h"
#include "platform/drive_map.h"
#include "platform/file_query.h"
#include "platform/known_folders.h"
#include "platform/registry_tree.h"
#include "registry/scan_rules.h"
#include "util/text.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <numeric>

namespace vendelo::registry {

namespace fs = std::filesystem;
using platform::Hive;
using platform::RegistryStore;

namespace {

constexpr std::string_view uninstall_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr std::string_view uninstall_key_32 = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr std::string_view steam_key = "SOFTWARE\\Valve\\Steam";
constexpr std::string_view gog_key = "SOFTWARE\\GOG.com\\Games";
constexpr std::string_view gog_key_32 = "SOFTWARE\\WOW6432Node\\GOG.com\\Games";

// Tools and runtimes Steam lists as apps.
constexpr std::array<std::string_view, 5> steam_tool_ids = { "228980", "1070560", "1391110", "1628350", "1493710" };

// One pass over all sources. run moves m_found out at the end, so a Scan object serves for a
// single run.
class Scan {
public:
    // A scan makes up to six registry reads, and an overlay such as WineRegistry parses its files
    // anew on each, so the store is wrapped once here and that copy serves them all.
    explicit Scan(const RegistryStore& store)
        : m_registry(platform::with_overlays_read_once(store)), m_drives(platform::current_drive_map())
    {
    }

    std::vector<ScannedProgram> run()
    {
        // Named so that it lives until run returns; a temporary would be gone before the first
        // path is tested.
        const platform::FolderListingScope listings;
        // This order settles ties: the later sort is stable, so when two sources give the same
        // name and folder, the uninstall entry is kept over the Steam or GOG one.
        uninstall_entries(Hive::LocalMachine, uninstall_key);
        uninstall_entries(Hive::LocalMachine, uninstall_key_32);
        uninstall_entries(Hive::CurrentUser, uninstall_key);
        steam_library();
        gog_entries(gog_key);
        gog_entries(gog_key_32);
        return std::move(m_found);
    }

private:
    bool exists(std::string_view path) const
    {
        return platform::existing_host_path(path, m_drives).has_value();
    }

    // Each readable subkey's values, in the registry's order.
    template<typename Visit>
    void each_subkey(Hive hive, std::string_view key, const std::vector<std::string>& names, Visit visit)
    {
        // A key that cannot be read adds nothing, and the scan goes on with the next source. The
        // values are handed over mutable because take_string moves text out of them.
        auto subkeys = m_registry.subkey_values(hive, key, names);
        if (!subkeys.ok())
            return;
        m_found.reserve(m_found.size() + subkeys.value().size());
        for (auto& subkey : subkeys.value())
            visit(subkey.second);
    }

    void uninstall_entries(Hive hive, std::string_view key)
    {
        static const std::vector<std::string> names = { "DisplayName", "InstallLocation", "DisplayIcon" };
        each_subkey(hive, key, names, [&](platform::RegistryValues& values) {
            std::string name = take_string(values, "DisplayName");
            std::string location = take_string(values, "InstallLocation");
            // Name and location are both required, and the folder must exist, which drops entries
            // left behind by programs that are gone.
            if (name.empty() || location.empty() || is_system_program(name) || !exists(location))
                return;
            // Windows allows an icon index after the path, as in app.exe,0, so the text passes
            // through display_icon_path before it is tested. A missing icon costs the entry only
            // its icon.
            std::string icon = display_icon_path(take_string(values, "DisplayIcon"));
            std::optional<std::string> icon_path;
            if (!icon.empty() && exists(icon))
                icon_path = std::move(icon);
            m_found.push_back({ std::move(name), without_trailing_separators(location), std::move(icon_path), "registry", "APP" });
        });
    }

    void steam_library()
    {
        char separator = '\\';
        std::string steam = m_registry.read_string(Hive::CurrentUser, steam_key, "SteamPath").value_or("");
        if (steam.empty()) {
            // The Linux Steam client's own folder stands in for the registry value.
            auto home = platform::home_folder();
            if (!home || !platform::path_exists(home->string() + "/.steam/steam"))
                return;
            steam = home->string() + "/.steam/steam";
            separator = '/';
        }
        // Kept in the source's spelling because the results are built from it: c:/steam gives
        // c:/steam\steamapps. Only the directory walk uses the host path.
        std::string library = join(steam, "steamapps", separator);
        auto host = platform::to_host_path(library, m_drives);
        if (!host)
            return;
        std::error_code ec;
        // The error_code forms do not throw. A missing folder ends the loop before its first turn,
        // and an error midway keeps what was found so far.
        fs::directory_iterator it(*host, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::string file = it->path().filename().string();
            size_t dot = file.rfind('.');
            // The text after the last dot must be exactly acf: a.acf passes, while .acf, a.acf.tmp
            // and a.ACF do not.
            if (dot == std::string::npos || dot == 0 || file.compare(dot + 1, std::string::npos, "acf") != 0)
                continue;
            auto manifest = platform::read_whole_file(it->path().string());
            // Names and folders from the manifest end up in JSON, whose text must be UTF-8.
            if (!manifest || !text::is_valid_utf8(*manifest))
                continue;
            auto name = read_acf_value(*manifest, "name");
            auto folder = read_acf_value(*manifest, "installdir");
            if (!name || !folder || is_system_program(*name))
                continue;
            auto app_id = read_acf_value(*manifest, "appid");
            // A manifest without an appid is not taken for a tool and stays in.
            if (app_id && std::find(steam_tool_ids.begin(), steam_tool_ids.end(), *app_id) != steam_tool_ids.end())
                continue;
            std::string install = join(join(library, "common", separator), *folder, separator);
            // A manifest can outlast its game's folder, so the folder is checked as well.
            if (!exists(install))
                continue;
            m_found.push_back({ std::move(*name), std::move(install), std::nullopt, "steam", "GAME" });
        }
    }

    void gog_entries(std::string_view key)
    {
        static const std::vector<std::string> names = { "GameName", "Path", "EXE" };
        each_subkey(Hive::LocalMachine, key, names, [&](platform::RegistryValues& values) {
            std::string name = take_string(values, "GameName");
            std::string path = take_string(values, "Path");
            if (name.empty() || path.empty() || !exists(path))
                return;
            std::string exe = take_string(values, "EXE");
            std::optional<std::string> icon_path;
            // The game's executable doubles as its icon source, and is left out when it does not
            // exist.
            if (!exe.empty() && exists(exe))
                icon_path = std::move(exe);
            m_found.push_back({ std::move(name), without_trailing_separators(path), std::move(icon_path), "gog", "GAME" });
        });
    }

    // A string value (REG_SZ or REG_EXPAND_SZ) by name, moved out; missing or of another type is empty.
    static std::string take_string(platform::RegistryValues& values, std::string_view name)
    {
        // Registry value names ignore case. The first match decides, even if its type makes the
        // result empty. The text is moved out, so each name should be taken once per set of
        // values.
        for (auto& [have, value] : values) {
            if (text::equals_ignoring_ascii_case(have, name))
                return value.is_string() ? std::move(value.text) : std::string();
        }
        return {};
    }

    // No separator is added when the base already ends with one.
    static std::string join(std::string base, std::string_view name, char separator)
    {
        if (!base.empty() && base.back() != '\\' && base.back() != '/')
            base += separator;
        base += name;
        return base;
    }

    RegistryStore m_registry;
    platform::DriveMap m_drives;
    std::vector<ScannedProgram> m_found;
};

} // namespace

std::vector<ScannedProgram> sort_and_deduplicate(std::vector<ScannedProgram> programs)
{
    // compare_scan_names and paths_equal_ignore_case, with each key computed once.
    std::vector<std::string> names;
    names.reserve(programs.size());
    for (const auto& p : programs)
        names.push_back(text::to_lower(p.name));
    // Indices are sorted instead of programs, so names[i] keeps belonging to programs[i]
    // throughout.
    std::vector<size_t> order(programs.size());
    std::iota(order.begin(), order.end(), size_t { 0 });
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });

    std::vector<ScannedProgram> kept;
    std::string last_path;
    for (size_t i : order) {
        std::string path = scan_path_key(programs[i].install_path);
        // Only the last kept folder is compared. Names A, B, C in folders x, x, y keep A and C,
        // but in folders x, y, x all three stay. The empty test is needed because last_path starts
        // out empty and would match a first program whose key is empty.
        if (!kept.empty() && path == last_path)
            continue;
        last_path = std::move(path);
        // Each index occurs once in order and the path key is computed above, so no program is
        // read after being moved.
        kept.push_back(std::move(programs[i]));
    }
    return kept;
}

std::vector<ScannedProgram> scan_installed_programs(const RegistryStore& store) { return sort_and_deduplicate(Scan(store).run()); }

Json serialize_scan_result(std::vector<ScannedProgram> programs)
{
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(programs.size());
    for (auto& p : programs) {
        Json row = Json::object();
        // Members are appended directly to the object's storage, with no check for an existing
        // key, so the five keys have to differ. They keep this order.
        auto& members = row.get_ref<Json::object_t&>();
        members.reserve(5);
        members.emplace_back("name", std::move(p.name));
        members.emplace_back("installPath", std::move(p.install_path));
        // Both branches are wrapped in Json because a conditional expression needs one common
        // type.
        members.emplace_back("iconPath", p.icon_path ? Json(std::move(*p.icon_path)) : Json(nullptr));
        members.emplace_back("source", std::move(p.source));
        members.emplace_back("suggestedType", std::move(p.suggested_type));
        out.push_back(std::move(row));
    }
    return out;
}

namespace {

// One spelling per place: links resolved where they exist, "." and ".." and a trailing "/" gone.
fs::path comparable(const fs::path& path)
{
    // The error_code form keeps an unresolvable path from throwing; such a path is only normalised
    // as text. /opt/app/ still has an empty file name then, so its parent, /opt/app, is taken.
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    fs::path out = (error ? path : canonical).lexically_normal();
    if (!out.has_filename() && out != out.root_path())
        out = out.parent_path();
    return out;
}

} // namespace

bool names_executable(std::string_view install_path, const fs::path& executable, const platform::DriveMap& drives)
{
    auto host = platform::to_host_path(text::trim(install_path), drives);
    // A relative path would be resolved against the current directory and could match by accident.
    if (!host || !fs::path(*host).is_absolute() || !executable.is_absolute())
        return false;
    fs::path found = comparable(*host);
    fs::path self = comparable(executable);
    // For /opt/app/run, both /opt/app/run and /opt/app match, but /opt does not.
    return found == self || found == self.parent_path();
}

void mark_running_program(Json& rows, const fs::path& executable, const platform::DriveMap& drives)
{
    for (auto& row : rows) {
        auto path = row.find("installPath");
        // Rows without a string path are left unmarked. Adding the member can move the row's
        // storage, so path must not be used after it.
        if (path != row.end() && path->is_string() && names_executable(path->get_ref<const std::string&>(), executable, drives))
            row["isVendelo"] = true;
    }
}

} // namespace vendelo::registry
