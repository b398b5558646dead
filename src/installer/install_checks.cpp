/*
 * Judges a package by names and declared sizes alone, without unpacking it. The executable test
 * applies the same path rules as package entries. The entry check walks the list once, collecting
 * normalised targets and adding up sizes, and asks for the free space only when there are bytes to
 * write.
 */
#include "installer/install_checks.h"

#include <iostream>
#include <string>
#include <system_error>
#include <unordered_map>

#include "installer/extraction.h"
#include "util/text.h"
#include "zip/entry_path.h"

namespace vendelo::installer {

namespace fs = std::filesystem;

namespace {

uint64_t saturating_add(uint64_t a, uint64_t b)
{
    // Testing against the remaining room avoids the overflow itself: a total that would wrap stays
    // at UINT64_MAX, so it cannot come out small and seem to fit.
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

} // namespace

bool executable_stays_inside(std::string_view executable)
{
    // An empty path is allowed: executable_path then answers the install folder itself.
    if (executable.empty())
        return true;
    return zip::safe_entry_target("/install-folder", executable).has_value();
}

Status check_package_entries(const zip::Reader& reader, const fs::path& folder,
    const std::function<Result<uint64_t>(const fs::path&)>& free_space)
{
    std::unordered_map<std::string, bool> targets; // normalised target -> a folder entry
    uint64_t needed = 0;
    for (const zip::Entry& entry : reader.entries()) {
        auto relative = package_relative_name(entry.name);
        auto target = relative ? entry_target(*relative) : std::nullopt;
        // Entries without a target count neither as duplicates nor towards the bytes needed.
        if (!target)
            continue;
        bool directory = entry.is_directory();
        auto [place, fresh] = targets.try_emplace(target->string(), directory);
        // A target may recur only when both entries are folders; two files, or a file and a folder
        // in either order, are refused.
        if (!fresh && !(directory && place->second))
            return Error("duplicate entry in package: " + text::to_valid_utf8(target->string()));
        if (directory)
            continue;
        // Every entry whole: the staging folder holds the new copies while the files they
        // replace are still there.
        needed = saturating_add(needed, entry.uncompressed_size);
    }
    if (needed == 0)
        return {};
    auto available = free_space(folder);
    // Only a known shortage refuses the install; when the figure cannot be had, that is logged and
    // the install goes on.
    if (!available.ok()) {
        std::cerr << "free space not checked: " << available.error().full_text() << "\n";
        return {};
    }
    if (needed > available.value())
        return Error("not enough disk space: the package needs " + std::to_string(needed) + " bytes, "
            + std::to_string(available.value()) + " bytes are free");
    return {};
}

} // namespace vendelo::installer
