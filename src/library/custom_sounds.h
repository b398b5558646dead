// An item's own launch sound: "<id>.<mp3|wav|ogg|m4a>" in custom/games for a game,
// custom/apps for an app, the first extension in that order with something there
// (links followed). Each folder is listed once, when this is made, so a load asks the
// disk twice rather than four times an item. One thread; never fails: an unreadable
// name counts as absent.
#pragma once

#include "library/item.h"

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace vendelo::library {

class CustomSounds {
public:
    explicit CustomSounds(const std::filesystem::path& custom_dir);

    // The full path text ("<custom>/games/<id>.ogg"), or nothing.
    std::optional<std::string> find(const std::string& id, ItemType type) const;

private:
    struct Folder {
        std::string prefix; // the folder's path and a "/"
        enum class State { Listed,
            Missing,
            Unlisted } state = State::Unlisted;
        // Names listed; true when the entry's type alone says something is there.
        std::unordered_map<std::string, bool> names;
    };
    static Folder list(const std::filesystem::path& folder);

    Folder m_games;
    Folder m_apps;
};

} // namespace vendelo::library
