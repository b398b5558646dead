// The two libraries the crash test alternates between, shared by the saving
// program and the test that kills it.
#pragma once

#include "library/item.h"

#include <string>

namespace vendelo::library::crash {

inline LibraryData version(int which)
{
    LibraryData data;
    data.settings.language = which == 0 ? "en" : "de";
    int count = which == 0 ? 300 : 450;
    for (int i = 0; i < count; ++i) {
        Item item;
        item.id = (which == 0 ? "old_" : "new_") + std::to_string(i);
        item.name = "Title " + std::to_string(i) + (which == 0 ? " (old)" : " (new)");
        item.type = i % 2 ? ItemType::App : ItemType::Game;
        item.gradient = { "#101010", "#202020" };
        item.install_path = "/games/" + item.id + "/run.exe";
        item.added_at = 1000 + i;
        data.items.push_back(item);
    }
    return data;
}

} // namespace vendelo::library::crash
