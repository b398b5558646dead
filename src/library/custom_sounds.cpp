#include "library/custom_sounds.h"

#include "platform/file_query.h"

#include <cerrno>
#include <dirent.h>

namespace vendelo::library {

namespace {

constexpr const char* sound_extensions[] = { ".mp3", ".wav", ".ogg", ".m4a" };

bool is_sound_name(std::string_view name)
{
    for (std::string_view ext : sound_extensions) {
        if (name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext)
            return true;
    }
    return false;
}

} // namespace

CustomSounds::Folder CustomSounds::list(const std::filesystem::path& path)
{
    Folder folder;
    folder.prefix = path.string() + "/";
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        // Nothing can be below a missing folder or a file; any other refusal (a folder
        // that may be searched but not read) leaves each name to be asked about.
        folder.state = errno == ENOENT || errno == ENOTDIR ? Folder::State::Missing : Folder::State::Unlisted;
        return folder;
    }
    folder.state = Folder::State::Listed;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                folder.state = Folder::State::Unlisted;
                folder.names.clear();
            }
            break;
        }
        std::string_view name = entry->d_name;
        if (!is_sound_name(name))
            continue; // the art beside the sounds
        // A link may lead nowhere; an unknown type is asked about.
        bool there = entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN;
        folder.names.emplace(name, there);
    }
    ::closedir(dir);
    return folder;
}

CustomSounds::CustomSounds(const std::filesystem::path& custom_dir)
    : m_games(list(custom_dir / "games")), m_apps(list(custom_dir / "apps"))
{
}

std::optional<std::string> CustomSounds::find(const std::string& id, ItemType type) const
{
    const Folder& folder = type == ItemType::Game ? m_games : m_apps;
    if (folder.state == Folder::State::Missing)
        return std::nullopt;
    // An id with a separator names a path below the folder, one with a NUL a shorter
    // name: neither is in the listing, so those are asked about as written.
    bool listed = folder.state == Folder::State::Listed && id.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
    std::string name;
    for (const char* ext : sound_extensions) {
        name = id;
        name += ext;
        auto found = listed ? folder.names.find(name) : folder.names.end();
        if (listed && found == folder.names.end())
            continue;
        std::string candidate = folder.prefix + name;
        if ((listed && found->second) || platform::path_exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace vendelo::library
