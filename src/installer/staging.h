// Installing over a folder without tearing it. The package is extracted into a staging
// folder on the same file system (beside the install folder; inside it when the install
// folder is a file system of its own), and only once every entry is written is each one
// moved into place by rename. What the folder holds that the package does not carry (a
// game's saves) stays. What the move replaces is kept aside (a hard link, or the entry
// itself where the file system has none) in "<staging folder>.replaced" until the install
// has recorded itself, so an install that fails after the move puts the folder back as it
// was.
//
// A journal in Vendelo's data folder ("installs/<pid>-<n>-<random>.journal", JSON) says
// how far an install got: {"state": "staging", "moving" or "restoring", "folder",
// "staging", "record", "added"}, the record being what the install writes when it
// finishes (install_recovery.h uses it) and "added" (while restoring) the entries the move
// put where nothing was. The install holds the lock file beside its journal
// ("<pid>-<n>-<random>.lock") until it ends, so a start-up meanwhile leaves it alone.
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
    std::vector<std::filesystem::path> added; // relative
};
std::optional<Journal> read_journal(const std::filesystem::path&);

// Where an install keeps what its move replaced: "<staging folder>.replaced".
std::filesystem::path replaced_folder(const std::filesystem::path& staging);

// What an install's move did to the folder, so that it can be undone.
struct MoveUndo {
    std::filesystem::path replaced;           // the replaced folder, made when first needed
    std::vector<std::filesystem::path> added; // relative, in the order they were moved
};

// Puts the folder back as it was before a move: the entries it added go (files, then the
// folders they leave empty), what it replaced comes back from `replaced`, which then goes.
// Best effort: what cannot be done is logged, one line each.
void put_back(const std::filesystem::path& folder, const MoveUndo&);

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
    // Dropped before the move: the staging folder and the journal go, the folder is as it
    // was. After a move that failed part-way: the journal stays for the next start to
    // finish. After the whole move but before finish(): the folder is put back.
    ~Staging();

    const std::filesystem::path& path() const { return m_staging; }

    // Every staged entry can take its place (no file where a staged folder goes, no folder
    // where a staged file goes: "cannot put the folder <name> in place of a file" and the
    // reverse); then the journal says "moving", and from here a crash is finished at the
    // next start, as is a move that fails part-way.
    Status commit();
    // Moves every staged entry into place, calling after_move(n) after the n-th, keeping
    // aside what it replaces, then removes the staging folder.
    Status move_into_place(const std::function<void(uint64_t)>& after_move = {});
    // The install has recorded itself: the journal and what the move replaced go.
    void finish();

private:
    enum class State { Staging,
        Committed,
        Moved,
        Finished };
    Staging() = default;
    Status write_journal();
    void remove_journal();
    // A failure after the move: the journal says "restoring" (a crash meanwhile is put
    // back at the next start), then the folder is put back.
    void take_back();

    State m_state = State::Staging;
    std::filesystem::path m_folder;
    std::filesystem::path m_staging;
    std::optional<std::filesystem::path> m_journal;
    std::optional<platform::FileLock> m_lock;
    Json m_document;
    MoveUndo m_undo;
};

// Moves what `staging` holds into `folder`, folders before what they hold, never through
// a link in `folder`, then removes `staging`. Entries already moved are not there any
// more, so a second run finishes what a first one left.
// `undo`, when given, receives the entries that took a place where nothing was, and what
// was at a staged entry's place (a file, a link) is kept in `undo->replaced`.
Status move_staged_entries(const std::filesystem::path& staging, const std::filesystem::path& folder,
    const std::function<void(uint64_t)>& after_move = {}, MoveUndo* undo = nullptr);

} // namespace vendelo::installer
