/*
 * Finds which catalog titles are installed by testing their path patterns against the disk. Each
 * pattern has its placeholders expanded and is then either looked up directly or, when it holds a
 * "*", matched against the names in one listed folder. Detection goes through the catalog in order
 * and stops at an entry's first pattern that resolves. Failures such as an unreadable folder count
 * as not found.
 */
#include "catalog/detect.h"

#include "util/text.h"

#include <algorithm>
#include <filesystem>

namespace vendelo::catalog {

namespace fs = std::filesystem;

namespace {

// The length test keeps prefix and suffix from sharing characters: with "ab" and "ba", the name
// "aba" is too short. It also keeps the subtraction in the last substr from wrapping. The
// comparison is exact, letter case included.
bool fits(std::string_view name, std::string_view prefix, std::string_view suffix)
{
    return name.size() >= prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix
        && name.substr(name.size() - suffix.size()) == suffix;
}

} // namespace

std::optional<std::string> resolve_path_pattern(const CatalogRoots& roots, const platform::DriveMap& drives, std::string_view pattern)
{
    std::string expanded = expand_path_placeholders(roots, pattern);
    if (expanded.find('{') != std::string::npos)
        return std::nullopt;
    // Split as written, so that the folders after the "*" are looked up through the
    // drive map (letter case and all) as those before it are.
    std::string text = std::move(expanded);
    std::replace(text.begin(), text.end(), '\\', '/');
    size_t star = text.find('*');
    if (star == std::string::npos)
        return platform::existing_host_path(text, drives);
    size_t segment_start = text.rfind('/', star);
    if (segment_start == std::string::npos)
        return std::nullopt; // no parent to list
    size_t segment_end = text.find('/', star);
    if (segment_end == std::string::npos)
        segment_end = text.size();
    std::string parent = text.substr(0, segment_start + 1);
    std::string prefix = text.substr(segment_start + 1, star - segment_start - 1);
    std::string suffix = text.substr(star + 1, segment_end - star - 1);
    std::string rest = text.substr(segment_end);
    auto parent_host = platform::to_host_path(parent, drives);
    if (!parent_host)
        return std::nullopt;

    std::error_code ec;
    // The error_code form reports a missing or unreadable folder through ec instead of throwing.
    fs::directory_iterator it(fs::path(*parent_host), ec);
    if (ec)
        return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::string name = text::to_valid_utf8(it->path().filename().string());
        if (!fits(name, prefix, suffix))
            continue;
        // A folder that fits but lacks the rest of the path is passed over and the search goes on.
        // The listing has no promised order, so the result must not be taken for the newest
        // version.
        if (auto candidate = platform::existing_host_path(parent + name + rest, drives))
            return candidate;
    }
    return std::nullopt;
}

std::vector<DetectedTitle> detect_catalog_titles(const Catalog& catalog, const CatalogRoots& roots, const platform::DriveMap& drives)
{
    const platform::FolderListingScope listings;
    std::vector<DetectedTitle> out;
    std::int64_t position = 0;
    for (const auto& entry : catalog) {
        ++position;
        for (const auto& pattern : entry.paths) {
            if (auto path = resolve_path_pattern(roots, drives, pattern)) {
                // The result points into the catalog, which must therefore outlive it and stay
                // unchanged.
                out.push_back({ &entry, position, std::move(*path) });
                break;
            }
        }
    }
    return out;
}

} // namespace vendelo::catalog
