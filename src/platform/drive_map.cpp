#include "platform/drive_map.h"

#include "platform/wine_registry.h"
#include "util/text.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unordered_map>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

namespace vendelo::platform {

struct FolderListings {
    // A folder's names, and for each folded name the least name (byte order, so the same
    // on every run) that folds to it.
    struct Listing {
        std::unordered_set<std::string> names;
        std::unordered_map<std::string, std::string> by_folded;
    };
    std::unordered_map<std::string, std::optional<Listing>> folders; // nothing: not a readable folder
};

namespace {

bool is_folder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string strip_trailing_slashes(std::string s)
{
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

using Listing = FolderListings::Listing;

// The listings of the outermost FolderListingScope on this thread, if any.
thread_local FolderListings* t_listings = nullptr;

// Read with getdents64 into a buffer on the stack: the listing of a small folder is then a
// few system calls, and a scan may list one folder per missing file.
std::optional<Listing> list_folder(const std::string& folder)
{
    int fd = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    Listing listing;
    alignas(dirent64) char buffer[8192];
    for (;;) {
        ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            std::string name = entry->d_name;
            auto [found, added] = listing.by_folded.try_emplace(text::to_ascii_lower(name), name);
            if (!added && name < found->second)
                found->second = name;
            listing.names.insert(std::move(name));
        }
    }
    ::close(fd);
    return listing;
}

// The folder's listing as the scope holds it, listed on first use; null outside a scope.
const std::optional<Listing>* scoped_listing(const std::string& folder)
{
    if (!t_listings)
        return nullptr;
    auto found = t_listings->folders.find(folder);
    if (found == t_listings->folders.end())
        found = t_listings->folders.emplace(folder, list_folder(folder)).first;
    return &found->second;
}

bool entry_exists(const std::string& folder, std::string_view name)
{
    if (auto listing = scoped_listing(folder))
        return *listing && (*listing)->names.count(std::string(name));
    struct stat st {};
    return ::lstat((folder + std::string(name)).c_str(), &st) == 0;
}

std::optional<std::string> name_without_case(const std::string& folder, std::string_view name)
{
    const std::optional<Listing>* listing = scoped_listing(folder);
    std::optional<Listing> listed;
    if (!listing) {
        listed = list_folder(folder);
        listing = &listed;
    }
    if (!*listing)
        return std::nullopt;
    auto found = (*listing)->by_folded.find(text::to_ascii_lower(name));
    if (found == (*listing)->by_folded.end())
        return std::nullopt;
    return found->second;
}

struct Resolved {
    std::string path;
    bool exists = false; // something is there, links followed
};

// `root` + `rest` ("/a/b"), each component of `rest` that does not exist with its exact case
// taken as it is spelled on disk, as Windows and Wine find it. From the first component that
// has no match on, the rest stays as written (it does not exist either way).
Resolved resolve_letter_case(std::string root, std::string_view rest)
{
    std::string whole = root + std::string(rest);
    struct stat st {};
    if (::stat(whole.c_str(), &st) == 0)
        return { std::move(whole), true };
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
        if (entry_exists(out, name)) {
            out += name;
            i = end;
            continue;
        }
        auto on_disk = name_without_case(out, name);
        if (!on_disk)
            return { out.append(rest.substr(i)), false };
        out += *on_disk;
        i = end;
    }
    // Every component is there; a link among them may still lead nowhere.
    bool exists = out != whole && ::stat(out.c_str(), &st) == 0;
    return { std::move(out), exists };
}

enum class Lookup { AsWritten,
    LetterCase,
    Existence };

// What is looked up on disk, by `lookup`: nothing, the letter case below a drive, or that
// and whether something is there (`exists`).
std::optional<std::string> mapped(std::string_view text, const DriveMap& map, Lookup lookup, bool* exists = nullptr)
{
    std::string out(text);
    for (auto& c : out) {
        if (c == '\\')
            c = '/';
    }
    if (out.size() >= 2 && is_letter(out[0]) && out[1] == ':') {
        auto it = map.find(text::to_ascii_upper(out[0]));
        if (it == map.end())
            return std::nullopt;
        std::string rest = out.substr(2);
        if (!rest.empty() && rest[0] != '/')
            rest.insert(rest.begin(), '/'); // "C:x" is relative to the drive's root here
        std::string_view below = rest.empty() ? std::string_view("/") : std::string_view(rest);
        std::string root = it->second == "/" ? std::string() : it->second;
        if (lookup == Lookup::AsWritten)
            return root.append(below);
        Resolved resolved = resolve_letter_case(std::move(root), below);
        if (exists)
            *exists = resolved.exists;
        return std::move(resolved.path);
    }
    if (lookup == Lookup::Existence) {
        struct stat st {};
        *exists = !out.empty() && ::stat(out.c_str(), &st) == 0;
    }
    return out;
}

} // namespace

FolderListingScope::FolderListingScope()
{
    if (t_listings)
        return; // an outer scope's listings serve
    m_listings = std::make_unique<FolderListings>();
    t_listings = m_listings.get();
}

FolderListingScope::~FolderListingScope()
{
    if (m_listings)
        t_listings = nullptr;
}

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
                map[text::to_ascii_upper(part[0])] = strip_trailing_slashes(std::string(part.substr(eq + 1)));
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

std::optional<std::string> to_host_path(std::string_view text, const DriveMap& map) { return mapped(text, map, Lookup::LetterCase); }

std::optional<std::string> to_host_path_as_written(std::string_view text, const DriveMap& map)
{
    return mapped(text, map, Lookup::AsWritten);
}

std::optional<std::string> existing_host_path(std::string_view text, const DriveMap& map)
{
    bool exists = false;
    auto host = mapped(text, map, Lookup::Existence, &exists);
    return exists ? host : std::nullopt;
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
