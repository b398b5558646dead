/*
 * Finds the catalog entry for a program from its name and install path, and writes the result as
 * JSON. The matcher indexes exe names and normalised names when it is built, but puts off the
 * sorted list of expanded patterns until a match first needs it. All three structures store
 * indexes into the caller's catalog, with the lowest index winning. The matcher keeps only a
 * reference to that catalog and returns pointers into it, so the catalog must outlive both and not
 * change meanwhile.
 */
#include "catalog/match.h"

#include "catalog/unicode.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vendelo::catalog {

// When the drive cannot be mapped, the text itself is used with its separators unified, so two
// such paths can still be compared with each other.
std::string comparable_path(std::string_view text, const platform::DriveMap& drives)
{
    // Lower-cased by every caller, so the disk's letter case is not looked up.
    if (auto host = platform::to_host_path_as_written(text, drives))
        return *host;
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

CatalogMatcher::CatalogMatcher(const Catalog& catalog, RootsSource roots, platform::DriveMap drives)
    : m_catalog(catalog), m_roots_source(std::move(roots)), m_drives(std::move(drives))
{
    for (size_t i = 0; i < catalog.size(); ++i) {
        // emplace leaves an existing key alone, so an exe name shared by several entries stays
        // with the earliest one.
        for (const auto& exe : catalog[i].exe)
            m_first_by_exe.emplace(text::to_lower(exe), i);
        std::string normalized = text::normalize_name(catalog[i].name);
        if (!normalized.empty())
            m_first_by_name.emplace(std::move(normalized), i);
    }
}

const CatalogEntry* CatalogMatcher::by_folder_prefix(std::string_view install_path)
{
    std::string prefix = text::to_lower(comparable_path(install_path, m_drives));
    if (prefix.empty())
        return nullptr;
    // The prefix must end in exactly one slash. "C:\Games" and "C:\Games\" then compare alike, and
    // "c:/games/dota" does not match "c:/games/dota 2/dota.exe".
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    prefix += '/';
    if (!m_patterns_ready) {
        // Set once for the matcher's lifetime, so later changes to the roots are not seen by it.
        m_patterns_ready = true;
        CatalogRoots roots = m_roots_source();
        for (size_t i = 0; i < m_catalog.size(); ++i) {
            for (const auto& pattern : m_catalog[i].paths) {
                std::string expanded = expand_path_placeholders(roots, pattern);
                if (expanded.find('{') != std::string::npos)
                    continue;
                m_sorted_patterns.emplace_back(text::to_lower(comparable_path(expanded, m_drives)), i);
            }
        }
        std::sort(m_sorted_patterns.begin(), m_sorted_patterns.end());
    }
    // Every pattern that starts with the prefix sorts in one run from lower_bound(prefix).
    auto it = std::lower_bound(m_sorted_patterns.begin(), m_sorted_patterns.end(), std::make_pair(prefix, size_t(0)));
    // The run is in text order, not catalog order, so all of it is scanned for the lowest index.
    // The catalog's size stands for no match.
    size_t best = m_catalog.size();
    for (; it != m_sorted_patterns.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        best = std::min(best, it->second);
    return best < m_catalog.size() ? &m_catalog[best] : nullptr;
}

const CatalogEntry* CatalogMatcher::match(std::string_view name, std::string_view install_path)
{
    // Either separator counts, whichever comes last. A path without one is taken whole, so a bare
    // "cs2.exe" also reaches the exe rule.
    size_t cut = install_path.find_last_of("\\/");
    std::string last = text::to_lower(cut == std::string_view::npos ? install_path : install_path.substr(cut + 1));
    if (last.size() >= 4 && last.compare(last.size() - 4, 4, ".exe") == 0) {
        if (auto it = m_first_by_exe.find(last); it != m_first_by_exe.end())
            return &m_catalog[it->second];
    }
    if (const CatalogEntry* entry = by_folder_prefix(install_path))
        return entry;
    std::string normalized = text::normalize_name(name);
    // A name that normalises to nothing matches no entry; such names were not indexed either.
    if (!normalized.empty()) {
        if (auto it = m_first_by_name.find(normalized); it != m_first_by_name.end())
            return &m_catalog[it->second];
    }
    return nullptr;
}

const CatalogEntry* catalog_match_entry(const Catalog& catalog, const platform::RegistryStore* registry, std::string_view name,
    std::string_view install_path)
{
    // The roots are passed as a function, so the registry is consulted only if the exe rule finds
    // nothing. The returned pointer refers to the catalog, not to this local matcher, and stays
    // valid after it is gone.
    CatalogMatcher matcher(
        catalog, [registry] { return resolve_catalog_roots(registry); }, platform::current_drive_map());
    return matcher.match(name, install_path);
}

std::string serialize_catalog_match(const CatalogEntry* entry)
{
    if (!entry)
        return "null";
    // ordered_json keeps the order of insertion; the plain json type would sort the keys and put
    // "gradient" first.
    nlohmann::ordered_json j;
    j["id"] = entry->id;
    j["name"] = entry->name;
    j["type"] = title_type_text(entry->type);
    j["gradient"] = { entry->gradient_bottom, entry->gradient_top };
    // Invalid UTF-8 in a string is replaced with U+FFFD; the default handler would throw instead.
    // The indent of -1 gives one compact line.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace vendelo::catalog
