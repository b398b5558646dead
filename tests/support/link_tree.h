// A folder to be packed that holds every kind of link, for the rule that packing
// never leaves the chosen folder: links to a folder and a file outside it (in a
// folder of the test's own), a dangling link, a link to itself, a link back to
// the folder above, and links to a file and a folder inside (which are packed).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vendelo::test {

struct LinkTree {
    // Paths below the folder that a pack must hold, "/" after folders.
    std::vector<std::string> packed;
    // The stderr line each left-out link gives, in no particular order.
    std::vector<std::string> skipped;
};

// Fills `folder` (made when missing); `outside` is a folder of the test's own
// beside it, holding what the outward links name.
// The lines of a captured log, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

inline LinkTree make_link_tree(const std::filesystem::path& folder, const std::filesystem::path& outside)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder / "real");
    fs::create_directories(outside / "secrets");
    std::ofstream(folder / "real" / "a.txt") << "inside";
    std::ofstream(outside / "secret.txt") << "outside";
    std::ofstream(outside / "secrets" / "key") << "outside";
    fs::create_directory_symlink(outside / "secrets", folder / "to-folder-outside");
    fs::create_symlink(outside / "secret.txt", folder / "to-file-outside");
    fs::create_symlink(fs::relative(outside / "secret.txt", folder / "real"), folder / "real" / "relative-outside");
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    fs::create_symlink("self", folder / "self");
    fs::create_directory_symlink("..", folder / "real" / "up");
    fs::create_symlink("real/a.txt", folder / "to-file-inside");
    fs::create_directory_symlink(folder / "real", folder / "to-folder-inside");

    std::string root = fs::canonical(folder).string();
    auto line = [](const fs::path& link, const std::string& why) {
        return "packing: skipped link " + link.string() + ": " + why;
    };
    LinkTree tree;
    tree.packed = { "real/", "real/a.txt", "to-file-inside", "to-folder-inside/", "to-folder-inside/a.txt" };
    tree.skipped = {
        line(folder / "to-folder-outside", "it leads outside " + root),
        line(folder / "to-file-outside", "it leads outside " + root),
        line(folder / "real" / "relative-outside", "it leads outside " + root),
        line(folder / "dangling", "it leads nowhere"),
        line(folder / "self", "it leads round in a loop"),
        line(folder / "real" / "up", "it leads back into a folder that holds it"),
        // The linked folder's own links are met again through it.
        line(folder / "to-folder-inside" / "relative-outside", "it leads outside " + root),
        line(folder / "to-folder-inside" / "up", "it leads back into a folder that holds it"),
    };
    return tree;
}

} // namespace vendelo::test
