/*
 * Turns an entry's stored name into a path below a folder, or refuses it. The work is done on the
 * text alone: separators are unified first, so that the root, drive and ".." checks need to know
 * only "/", and the kept components are then joined to the folder.
 */
#include "zip/entry_path.h"

#include <string>
#include <vector>

namespace vendelo::zip {

namespace {

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::optional<std::filesystem::path> safe_entry_target(const std::filesystem::path& folder, std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Archives made on Windows separate with "\"; both mean the same here.
    std::string text(name);
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    if (text.front() == '/')
        return std::nullopt;
    if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':')
        return std::nullopt;

    // Lexical walk: ".." must never step above the folder, even for a moment.
    std::vector<std::string_view> kept;
    std::string_view rest(text);
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // "a/../b" ends as "b", but "a/../../b" is refused at its second "..", when nothing is
            // left to step back from.
            if (kept.empty())
                return std::nullopt;
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    if (kept.empty())
        return std::nullopt;

    std::filesystem::path target = folder;
    // No kept part contains a separator, so each append extends the path and cannot replace it.
    for (auto part : kept)
        target /= std::filesystem::path(std::string(part));
    return target;
}

} // namespace vendelo::zip
