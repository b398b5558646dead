#include "installer/install_recovery.h"

#include <iostream>
#include <system_error>

#include "installer/install_records.h"
#include "installer/staging.h"
#include "platform/file_lock.h"
#include "platform/file_query.h"
#include "shortcuts/shortcuts.h"
#include "uninstall/win_uninstall.h"
#include "util/text.h"

namespace vendelo::installer {

namespace fs = std::filesystem;

namespace {

// A member of the record when it has the type asked for, else `fallback`: a damaged
// journal must never stop a start.
Json member(const Json& record, const char* key, Json fallback)
{
    if (!record.is_object())
        return fallback;
    auto it = record.find(key);
    return it != record.end() && it->type() == fallback.type() ? *it : fallback;
}

// A journal recovery can act on: a move is finished only with a record that can say what
// was installed.
std::optional<Journal> read_recoverable_journal(const fs::path& path)
{
    auto journal = read_journal(path);
    if (journal && journal->state == "moving" && !manifest_from_ipc(member(journal->record, "manifest", Json::object())).ok())
        return std::nullopt;
    return journal;
}

std::string describe(const Journal& journal)
{
    Json id_value = member(member(journal.record, "manifest", Json::object()), "id", "");
    std::string id = id_value.get<std::string>();
    return "the install of " + (id.empty() ? std::string("a package") : id) + " into "
        + text::to_valid_utf8(journal.folder.string());
}

void undo_staging(const Journal& journal)
{
    std::error_code ec;
    fs::remove_all(journal.staging, ec);
    if (ec) {
        std::cerr << describe(journal) << " was cut short while staging; cannot remove "
                  << journal.staging.string() << ": " << ec.message() << "\n";
        return;
    }
    // Folders the install made for itself go while nothing else has come into them.
    for (const auto& created : member(journal.record, "createdFolders", Json::array())) {
        if (created.is_string() && !fs::remove(fs::path(created.get<std::string>()), ec))
            break;
    }
    std::cerr << describe(journal) << " was cut short while staging: nothing of it reached the folder\n";
}

Status finish_moving(App& app, const Journal& journal)
{
    std::error_code ec;
    fs::path replaced = replaced_folder(journal.staging);
    if (!fs::is_directory(journal.folder, ec)) {
        // A failed install took away the folder it had made: nothing left to finish.
        fs::remove_all(journal.staging, ec);
        fs::remove_all(replaced, ec);
        return {};
    }
    TRY_STATUS(move_staged_entries(journal.staging, journal.folder));
    const Json& record = journal.record;
    if (!record.is_object())
        return Error("the journal holds no record");
    Manifest manifest = TRY(manifest_from_ipc(member(record, "manifest", Json::object())));
    InstalledPackage package { manifest, journal.folder.string(), member(record, "autoUpdate", false).get<bool>(),
        member(record, "createdFolder", false).get<bool>(), {} };
    for (const auto& entry : member(record, "entries", Json::array())) {
        if (entry.is_string())
            package.entries.push_back(entry.get<std::string>());
    }
    TRY_STATUS(write_install_records(app, package).status);
    shortcuts::write_uninstall_shortcut(*app.services().links, app.executable_path(), manifest.name, manifest.id,
        journal.folder);
    fs::remove_all(replaced, ec);
    return {};
}

// An install that failed after its move and was cut short while putting the folder back:
// its records were already taken back, so the folder only needs the rest of its old tree.
void finish_restoring(const Journal& journal)
{
    put_back(journal.folder, { replaced_folder(journal.staging), journal.added });
    std::error_code ec;
    fs::remove_all(journal.staging, ec);
    std::cerr << describe(journal) << " failed and was cut short while putting the folder back: put back\n";
}

} // namespace

Json recovery_record(const Manifest& manifest, bool auto_update, bool created_folder,
    const std::vector<std::string>& entries, const std::vector<fs::path>& created_folders)
{
    Json record = Json::object();
    record["manifest"] = serialize_manifest(manifest);
    record["autoUpdate"] = auto_update;
    record["createdFolder"] = created_folder;
    record["entries"] = Json::array();
    for (const auto& entry : entries)
        record["entries"].push_back(text::to_valid_utf8(entry));
    record["createdFolders"] = Json::array();
    for (const auto& folder : created_folders)
        record["createdFolders"].push_back(text::to_valid_utf8(folder.string()));
    return record;
}

std::optional<fs::path> journal_folder(const App& app)
{
    auto data = win_uninstall::data_folder(app.folders());
    if (!data)
        return std::nullopt;
    return *data / "installs";
}

void recover_interrupted_installs(App& app)
{
    auto folder = journal_folder(app);
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec))
        return;
    std::vector<fs::path> journals;
    for (fs::directory_iterator it(*folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == ".journal")
            journals.push_back(it->path());
    }
    for (const auto& path : journals) {
        fs::path lock_path = fs::path(path).replace_extension(".lock");
        auto lock = platform::FileLock::try_acquire(lock_path);
        if (!lock.ok() || !lock->has_value())
            continue; // an install still running (or a lock that cannot be taken): not ours
        auto journal = read_recoverable_journal(path);
        if (!journal) {
            if (fs::exists(path, ec))
                std::cerr << "cannot read the install journal " << path.string() << "; it is removed\n";
        } else if (journal->state == "moving") {
            auto finished = finish_moving(app, *journal);
            if (!finished.ok()) {
                std::cerr << describe(*journal) << " was cut short while moving files into place and cannot be "
                          << "finished yet: " << finished.error().message() << "\n";
                continue;
            }
            std::cerr << describe(*journal) << " was cut short while moving files into place: finished\n";
        } else if (journal->state == "restoring") {
            finish_restoring(*journal);
        } else {
            undo_staging(*journal);
        }
        fs::remove(path, ec);
        fs::remove(lock_path, ec);
    }
}

} // namespace vendelo::installer
