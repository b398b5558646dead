#include "platform/drive_map.h"

#include "platform/wine_registry.h"
#include "util/text.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace vendelo::platform {

namespace {

bool is_folder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string strip_trailing_slashes(std::string s)
{
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

bool entry_exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The least name (byte order, so the same on every run) in `folder` equal to `name` without regard to case.
std::optional<std::string> name_without_case(const std::string& folder, std::string_view name)
{
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view have = entry->d_name;
        if (text::equals_ignoring_ascii_case(have, name) && (!best || have < *best))
            best = std::string(have);
    }
    ::closedir(dir);
    return best;
}

// `root` + `rest` ("/a/b"), each component of `rest` that does not exist with its exact case
// taken as it is spelled on disk, as Windows and Wine find it. From the first component that
// has no match on, the rest stays as written (it does not exist either way).
std::string resolve_letter_case(std::string root, std::string_view rest)
{
    std::string whole = root + std::string(rest);
    if (entry_exists(whole))
        return whole;
    std::string out = std::move(root);
    size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == '/') {
            out += '/';
            ++i;
            continue;
        }
        size_t end = std::min(rest.find('/', i), rest.size());
        std::string_view name = rest.substr(i, end - i);
        if (entry_exists(out + std::string(name))) {
            out += name;
            i = end;
            continue;
        }
        auto on_disk = name_without_case(out, name);
        if (!on_disk)
            return out + std::string(rest.substr(i));
        out += *on_disk;
        i = end;
    }
    return out;
}

} // namespace

DriveMap parse_drive_map(std::string_view setting)
{
    DriveMap map;
    size_t i = 0;
    while (i <= setting.size()) {
        size_t end = setting.find(';', i);
        if (end == std::string_view::npos)
            end = setting.size();
        std::string_view part = setting.substr(i, end - i);
        // "C=/path" or "C:=/path"
        if (part.size() >= 3 && is_letter(part[0])) {
            size_t eq = part[1] == '=' ? 1 : (part[1] == ':' && part[2] == '=' ? 2 : std::string_view::npos);
            if (eq != std::string_view::npos && eq + 1 < part.size() && part[eq + 1] == '/')
                map[upper(part[0])] = strip_trailing_slashes(std::string(part.substr(eq + 1)));
        }
        i = end + 1;
    }
    return map;
}

DriveMap current_drive_map()
{
    if (const char* setting = std::getenv("VENDELO_DRIVE_MAP"))
        return parse_drive_map(setting);
    DriveMap map;
    if (auto prefix = wine_prefix()) {
        std::string drive_c = strip_trailing_slashes(prefix->string()) + "/drive_c";
        if (is_folder(drive_c))
            map['C'] = drive_c;
    }
    return map;
}

std::optional<std::string> to_host_path(std::string_view text, const DriveMap& map)
{
    std::string out(text);
    for (auto& c : out) {
        if (c == '\\')
            c = '/';
    }
    if (out.size() >= 2 && is_letter(out[0]) && out[1] == ':') {
        auto it = map.find(upper(out[0]));
        if (it == map.end())
            return std::nullopt;
        std::string rest = out.substr(2);
        if (!rest.empty() && rest[0] != '/')
            rest.insert(rest.begin(), '/'); // "C:x" is relative to the drive's root here
        std::string root = it->second == "/" ? std::string() : it->second;
        out = resolve_letter_case(std::move(root), rest.empty() ? "/" : rest);
    }
    return out;
}

std::optional<std::string> to_host_path(std::string_view text)
{
    return to_host_path(text, current_drive_map());
}

std::string host_form(std::string_view text)
{
    bool drive = text.size() >= 2 && is_letter(text[0]) && text[1] == ':';
    return drive ? to_host_path(text).value_or(std::string(text)) : std::string(text);
}

std::optional<std::string> to_drive_path(std::string_view host_path, const DriveMap& map)
{
    for (const auto& [letter, root] : map) {
        if (root == "/")
            continue;
        if (host_path.substr(0, root.size()) == root && (host_path.size() == root.size() || host_path[root.size()] == '/')) {
            std::string out;
            out += letter;
            out += ':';
            std::string_view rest = host_path.substr(root.size());
            if (rest.empty())
                rest = "/";
            for (char c : rest)
                out += c == '/' ? '\\' : c;
            return out;
        }
    }
    return std::nullopt;
}

} // namespace vendelo::platform
