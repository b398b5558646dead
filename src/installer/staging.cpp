#include "installer/staging.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <iostream>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_query.h"
#include "platform/process_id.h"
#include "util/text.h"
#include "zip/entry_output.h"

namespace vendelo::installer {

namespace fs = std::filesystem;

namespace {

// A process id comes back once its process is gone, and a journal left by that one may
// still wait for the next start: a random part keeps the names apart.
std::string unique_name()
{
    static std::atomic<uint64_t> counter { 0 };
    char random[16];
    std::snprintf(random, sizeof random, "%08x", static_cast<unsigned>(std::random_device {}()));
    return std::to_string(platform::current_process_id()) + "-" + std::to_string(++counter) + "-" + random;
}

// Claims the journal's name: never over a journal that another install left.
Status create_exclusively(const fs::path& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return Error(std::strerror(errno));
    ::close(fd);
    return {};
}


// Beside the folder, where a rename into it stays on one file system; inside it when the
// folder is a mount point of its own (or its parent cannot be asked).
fs::path staging_path_for(const fs::path& folder, const std::string& unique)
{
    fs::path whole = normal_folder(folder);
    fs::path parent = whole.parent_path();
    std::string name(staging_marker);
    name.append(unique);
    if (!whole.has_relative_path() || parent.empty()
        || platform::on_same_file_system(parent.string(), whole.string()) != true)
        return whole / name;
    std::string beside = ".";
    beside.append(whole.filename().string());
    beside.append(name);
    return parent / beside;
}

// The staged entries relative to the staging folder, a folder before what it holds.
Result<std::vector<fs::path>> staged_entries(const fs::path& staging)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(staging, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        entries.push_back(it->path().lexically_relative(staging));
    if (ec)
        return Error(ec.message());
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string name_text(const fs::path& relative)
{
    return text::to_valid_utf8(relative.generic_string());
}

// Keeps what is at `target` as `aside` before the move takes its place. A hard link where
// it can be, so the rename over the target stays the only change a reader can see;
// otherwise (a file system without hard links, a link that goes anyway) the entry itself.
Status keep_aside(const fs::path& target, const fs::path& aside, bool hard_link)
{
    std::error_code ec;
    fs::create_directories(aside.parent_path(), ec);
    if (ec)
        return Error(ec.message());
    if (hard_link && ::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, aside.c_str(), 0) == 0)
        return {};
    fs::rename(target, aside, ec);
    if (ec)
        return Error(ec.message());
    return {};
}

// A name from a journal that stays inside the install folder.
bool stays_inside(const fs::path& relative)
{
    if (relative.empty() || !relative.is_relative())
        return false;
    for (const auto& part : relative) {
        if (part == "..")
            return false;
    }
    return true;
}

// Journals of earlier installs into `folder` that no install holds any more (a move that
// failed part-way while the program ran on, a crash): the install beginning now puts a
// whole tree in place, so replaying them at the next start would only bring back an
// older version over it. Their staging folders go with them.
void discard_earlier_journals(const fs::path& journals, const fs::path& folder, const fs::path& own)
{
    fs::path normal = normal_folder(folder);
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(journals, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == ".journal" && it->path() != own)
            found.push_back(it->path());
    }
    for (const auto& path : found) {
        fs::path lock_path = fs::path(path).replace_extension(".lock");
        auto lock = platform::FileLock::try_acquire(lock_path);
        if (!lock.ok() || !lock->has_value())
            continue;
        auto earlier = read_journal(path);
        if (!earlier || normal_folder(earlier->folder) != normal)
            continue;
        // A failed install that was putting the folder back: the tree it had is the
        // earlier version, which the files this install does not carry belong to.
        if (earlier->state == "restoring")
            put_back(earlier->folder, { replaced_folder(earlier->staging), earlier->added });
        fs::remove_all(earlier->staging, ec);
        fs::remove_all(replaced_folder(earlier->staging), ec);
        fs::remove(path, ec);
        fs::remove(lock_path, ec);
        std::cerr << "an earlier install into " << text::to_valid_utf8(normal.string())
                  << " that did not finish is dropped: a new install replaces it\n";
    }
}

} // namespace

fs::path normal_folder(fs::path path)
{
    path = path.lexically_normal();
    while (path.has_relative_path() && path.filename().empty())
        path = path.parent_path();
    return path;
}

std::optional<Journal> read_journal(const fs::path& path)
{
    auto text = platform::read_whole_file(path.string());
    if (!text)
        return std::nullopt;
    Json document = Json::parse(*text, nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    auto string_of = [&](const char* key) {
        auto it = document.find(key);
        return it != document.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto record = document.find("record");
    Journal journal { string_of("state"), string_of("folder"), string_of("staging"),
        record != document.end() && record->is_object() ? *record : Json(), {} };
    auto added = document.find("added");
    if (added != document.end() && added->is_array()) {
        for (const auto& entry : *added) {
            if (entry.is_string() && stays_inside(fs::path(entry.get<std::string>())))
                journal.added.emplace_back(entry.get<std::string>());
        }
    }
    if (journal.folder.empty() || !journal.staging.is_absolute()
        || journal.staging.filename().string().find(staging_marker) == std::string::npos)
        return std::nullopt;
    return journal;
}

fs::path replaced_folder(const fs::path& staging)
{
    fs::path replaced = staging;
    replaced += ".replaced";
    return replaced;
}

void put_back(const fs::path& folder, const MoveUndo& undo)
{
    for (auto it = undo.added.rbegin(); it != undo.added.rend(); ++it) {
        std::error_code ec;
        fs::path path = folder / *it;
        auto status = fs::symlink_status(path, ec);
        if (!fs::is_directory(status) || fs::is_empty(path, ec))
            fs::remove(path, ec);
    }
    std::error_code ec;
    if (undo.replaced.empty() || !fs::exists(fs::symlink_status(undo.replaced, ec)))
        return;
    auto kept = staged_entries(undo.replaced);
    if (!kept.ok()) {
        std::cerr << "cannot put back what an install replaced in " << text::to_valid_utf8(folder.string()) << ": "
                  << kept.error().message() << "\n";
        return;
    }
    for (const auto& relative : kept.value()) {
        fs::path aside = undo.replaced / relative;
        if (fs::is_directory(fs::symlink_status(aside, ec)))
            continue; // only the way to what was kept
        fs::path target = folder / relative;
        // The real folder that took a link's place, empty once the added entries went.
        if (fs::is_directory(fs::symlink_status(target, ec)))
            fs::remove(target, ec);
        auto back = [&]() -> Status {
            if (relative.has_parent_path())
                TRY_STATUS(zip::make_folder_inside(folder, relative.parent_path()));
            fs::rename(aside, target, ec);
            return ec ? Status(Error(ec.message())) : Status {};
        }();
        if (!back.ok())
            std::cerr << "cannot put back " << text::to_valid_utf8(target.string()) << ": " << back.error().message()
                      << "\n";
    }
    fs::remove_all(undo.replaced, ec);
}

Result<Staging> Staging::begin(const std::optional<fs::path>& journals, const fs::path& folder, Json record)
{
    Staging staging;
    std::string unique = unique_name();
    staging.m_folder = folder;
    fs::path staging_path = staging_path_for(folder, unique);
    if (journals) {
        std::error_code ec;
        fs::create_directories(*journals, ec);
        if (ec)
            return Error(ec.message());
        staging.m_lock = TRY(platform::FileLock::acquire(*journals / (unique + ".lock")));
        fs::path journal = *journals / (unique + ".journal");
        TRY_STATUS(create_exclusively(journal));
        staging.m_journal = journal;
        discard_earlier_journals(*journals, folder, journal);
    }
    staging.m_document = Json::object();
    staging.m_document["state"] = "staging";
    staging.m_document["folder"] = text::to_valid_utf8(folder.string());
    staging.m_document["staging"] = text::to_valid_utf8(staging_path.string());
    staging.m_document["record"] = std::move(record);
    // The journal first: a crash after the folder is made still finds it.
    TRY_STATUS(staging.write_journal());
    std::error_code ec;
    if (!fs::create_directory(staging_path, ec))
        return Error(ec ? ec.message() : "the staging folder exists");
    // Only now is the folder this install's to remove.
    staging.m_staging = staging_path;
    staging.m_undo.replaced = replaced_folder(staging_path);
    return staging;
}

Staging::Staging(Staging&& other) noexcept
    : m_state(other.m_state), m_folder(std::move(other.m_folder)), m_staging(std::move(other.m_staging)),
      m_journal(std::move(other.m_journal)), m_lock(std::move(other.m_lock)), m_document(std::move(other.m_document)),
      m_undo(std::move(other.m_undo))
{
    other.m_state = State::Finished;
    other.m_journal.reset();
    other.m_lock.reset();
}

Staging::~Staging()
{
    std::error_code ec;
    switch (m_state) {
    case State::Staging:
        // Nothing has reached the folder: the old tree stays as it was.
        if (!m_staging.empty())
            fs::remove_all(m_staging, ec);
        if (ec)
            std::cerr << "cannot remove " << m_staging.string() << ": " << ec.message() << "\n";
        remove_journal();
        break;
    case State::Committed:
        // A move that failed part-way: the journal stays, so the next start finishes it.
        break;
    case State::Moved:
        // Everything is in place but the install failed before it recorded itself.
        take_back();
        break;
    case State::Finished:
        break;
    }
}

Status Staging::write_journal()
{
    if (!m_journal)
        return {};
    return platform::replace_file(*m_journal, m_document.dump());
}

void Staging::remove_journal()
{
    if (!m_journal)
        return;
    std::error_code ec;
    fs::remove(*m_journal, ec);
    fs::path lock = *m_journal;
    fs::remove(lock.replace_extension(".lock"), ec);
    m_journal.reset();
    m_lock.reset();
}

Status Staging::commit()
{
    auto entries = TRY(staged_entries(m_staging));
    for (const auto& relative : entries) {
        std::error_code ec;
        bool staged_folder = fs::is_directory(fs::symlink_status(m_staging / relative, ec));
        auto target = fs::symlink_status(m_folder / relative, ec);
        if (staged_folder && fs::exists(target) && !fs::is_directory(target) && !fs::is_symlink(target))
            return Error("cannot put the folder " + name_text(relative) + " in place of a file");
        if (!staged_folder && fs::is_directory(target))
            return Error("cannot put the file " + name_text(relative) + " in place of a folder");
    }
    m_document["state"] = "moving";
    TRY_STATUS(write_journal());
    m_state = State::Committed;
    return {};
}

Status Staging::move_into_place(const std::function<void(uint64_t)>& after_move)
{
    TRY_STATUS(move_staged_entries(m_staging, m_folder, after_move, &m_undo));
    m_state = State::Moved;
    return {};
}

void Staging::finish()
{
    // What the move replaced first: a crash before the journal goes only records again.
    std::error_code ec;
    fs::remove_all(m_undo.replaced, ec);
    if (ec)
        std::cerr << "cannot remove " << m_undo.replaced.string() << ": " << ec.message() << "\n";
    remove_journal();
    m_state = State::Finished;
}

void Staging::take_back()
{
    m_document["state"] = "restoring";
    m_document["added"] = Json::array();
    for (const auto& relative : m_undo.added)
        m_document["added"].push_back(name_text(relative));
    auto noted = write_journal();
    if (!noted.ok())
        std::cerr << "cannot note in the install journal that " << text::to_valid_utf8(m_folder.string())
                  << " is put back: " << noted.error().message() << "\n";
    put_back(m_folder, m_undo);
    remove_journal();
    m_state = State::Finished;
}

Status move_staged_entries(const fs::path& staging, const fs::path& folder,
    const std::function<void(uint64_t)>& after_move, MoveUndo* undo)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(staging, ec))) {
        auto entries = TRY(staged_entries(staging));
        uint64_t moved = 0;
        for (const auto& relative : entries) {
            fs::path target = folder / relative;
            auto before = fs::symlink_status(target, ec);
            if (undo && !fs::exists(before))
                undo->added.push_back(relative);
            if (fs::is_directory(fs::symlink_status(staging / relative, ec))) {
                // A link where the folder goes is replaced by a real folder.
                if (undo && fs::is_symlink(before))
                    TRY_STATUS(keep_aside(target, undo->replaced / relative, false));
                TRY_STATUS(zip::make_folder_inside(folder, relative));
            } else {
                if (relative.has_parent_path())
                    TRY_STATUS(zip::make_folder_inside(folder, relative.parent_path()));
                if (undo && fs::exists(before))
                    TRY_STATUS(keep_aside(target, undo->replaced / relative, true));
                fs::rename(staging / relative, target, ec);
                if (ec)
                    return Error(ec.message());
            }
            if (after_move)
                after_move(++moved);
        }
    }
    fs::remove_all(staging, ec);
    if (ec)
        return Error(ec.message());
    return {};
}

} // namespace vendelo::installer
