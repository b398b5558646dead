// Vendelo's temporary names, one shape for every writer: ".<target>.<pid>-<n>.tmp", in the
// folder where `target` (a file name) is being written, <pid> the writing process and <n> a
// count of its own. The leading dot keeps them out of plain listings; the start-up sweep
// takes only names that read back to this very shape, for targets it knows, of processes
// that are gone, so a user's file that merely looks like one is never touched.
//
// Threads: any (the count is atomic). Errors: none; a file that cannot be removed is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo::platform {

// A new name for writing `target`, never the same twice in this process.
std::string make_temporary_name(std::string_view target);

struct TemporaryName {
    std::string target;
    std::uint64_t process = 0;
    std::uint64_t serial = 0;
};

// The parts of a name of the maker's shape, as some process made it; none for any other
// name (no leading dot, an empty target, a number with a sign, a blank or a leading zero,
// process 0 or one past what a process id can be).
std::optional<TemporaryName> parse_temporary_name(std::string_view name);

// The targets whose temporaries the sweep takes in one folder: a file name exactly, or
// names that end in a suffix after at least one character of their own.
struct TemporaryTarget {
    std::string text;
    bool exact = true;

    static TemporaryTarget named(std::string name) { return { std::move(name), true }; }
    static TemporaryTarget ending(std::string suffix) { return { std::move(suffix), false }; }
    bool matches(std::string_view target) const;
    bool operator==(const TemporaryTarget&) const = default;
};

// Removes the regular files directly in `folder` (not through links) whose names are
// temporaries of the targets, made by processes that are gone; one whose process still
// runs is kept, whoever it is. Element i counts what was removed for `targets[i]` (a
// name counts for the first target it matches).
std::vector<std::size_t> remove_stale_temporaries(const std::filesystem::path& folder,
    std::span<const TemporaryTarget> targets);
// The same for targets ending in `target_suffix`.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder, std::string_view target_suffix);

} // namespace vendelo::platform
