// Installing over a folder without tearing it. The package is extracted into a staging
// folder on the same file system (beside the install folder; inside it when the install
// folder is a file system of its own), and only once every entry is written is each one
// moved into place by rename. What the folder holds that the package does not carry (a
// game's saves) stays.
//
// A journal in Vendelo's data folder ("installs/<pid>-<n>-<random>.journal", JSON) says
// how far an install got: {"state": "staging" or "moving", "folder", "staging", "record"},
// the record being what the install writes when it finishes (install_recovery.h uses it).
// The install holds the lock file beside its journal ("<pid>-<n>-<random>.lock") until it
// ends, so a start-up meanwhile leaves it alone.
//
// Threads: a Staging belongs to its installation's thread. Errors are the system's text
// unless said.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/file_lock.h"
#include "util/json.h"
#include "util/result.h"

namespace vendelo::installer {

inline constexpr std::string_view staging_marker = ".vendelo-staging-";

// A folder as installs compare it: lexically normal, without a trailing separator.
std::filesystem::path normal_folder(std::filesystem::path);

// What a journal says, read type-checked (a damaged journal must never stop a start): a
// member of the wrong type reads as empty. None when the file is not a journal object,
// names no folder, or names a staging folder that is not one of ours (only those are
// ever removed, whatever the file says).
struct Journal {
    std::string state;
    std::filesystem::path folder;
    std::filesystem::path staging;
    Json record;
};
std::optional<Journal> read_journal(const std::filesystem::path&);

class Staging {
public:
    // Writes the journal (state "staging") into `journals` (none: no journal, so nothing
    // can be recovered after a crash) and makes the staging folder for `folder`, which
    // must exist. Earlier journals of `folder` that no install holds are dropped first
    // (with their staging folders): this install puts a whole tree in place.
    static Result<Staging> begin(const std::optional<std::filesystem::path>& journals,
        const std::filesystem::path& folder, Json record);

    Staging(Staging&&) noexcept;
    Staging& operator=(Staging&&) = delete;
    Staging(const Staging&) = delete;
    ~Staging();

    const std::filesystem::path& path() const { return m_staging; }

    // Every staged entry can take its place (no file where a staged folder goes, no folder
    // where a staged file goes: "cannot put the folder <name> in place of a file" and the
    // reverse); then the journal says "moving", and from here a crash is finished at the
    // next start.
    Status commit();
    // Moves every staged entry into place, calling after_move(n) after the n-th, then
    // removes the staging folder.
    Status move_into_place(const std::function<void(uint64_t)>& after_move = {});
    // The install has recorded itself: the journal goes.
    void finish();
    // Takes back what the move added where nothing was (files, then the folders it made
    // and left empty); what it replaced stays replaced. For a failed install.
    void remove_added_entries();

private:
    enum class State { Staging,
        Committed,
        Moved,
        Finished };
    Staging() = default;
    Status write_journal();
    void remove_journal();

    State m_state = State::Staging;
    std::filesystem::path m_folder;
    std::filesystem::path m_staging;
    std::optional<std::filesystem::path> m_journal;
    std::optional<platform::FileLock> m_lock;
    Json m_document;
    std::vector<std::filesystem::path> m_added; // relative, in the order they were moved
};

// Moves what `staging` holds into `folder`, folders before what they hold, never through
// a link in `folder`, then removes `staging`. Entries already moved are not there any
// more, so a second run finishes what a first one left.
// `added`, when given, receives the entries that took a place where nothing was.
Status move_staged_entries(const std::filesystem::path& staging, const std::filesystem::path& folder,
    const std::function<void(uint64_t)>& after_move = {}, std::vector<std::filesystem::path>* added = nullptr);

} // namespace vendelo::installer
