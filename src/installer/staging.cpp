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
        fs::remove_all(earlier->staging, ec);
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
        record != document.end() && record->is_object() ? *record : Json() };
    if (journal.folder.empty() || !journal.staging.is_absolute()
        || journal.staging.filename().string().find(staging_marker) == std::string::npos)
        return std::nullopt;
    return journal;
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
    return staging;
}

Staging::Staging(Staging&& other) noexcept
    : m_state(other.m_state), m_folder(std::move(other.m_folder)), m_staging(std::move(other.m_staging)),
      m_journal(std::move(other.m_journal)), m_lock(std::move(other.m_lock)), m_document(std::move(other.m_document)),
      m_added(std::move(other.m_added))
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
        // Everything is in place; only the records are missing, and a failed install
        // writes none.
        remove_journal();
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
    TRY_STATUS(move_staged_entries(m_staging, m_folder, after_move, &m_added));
    m_state = State::Moved;
    return {};
}

void Staging::finish()
{
    remove_journal();
    m_state = State::Finished;
}

void Staging::remove_added_entries()
{
    for (auto it = m_added.rbegin(); it != m_added.rend(); ++it) {
        std::error_code ec;
        fs::path path = m_folder / *it;
        auto status = fs::symlink_status(path, ec);
        if (!fs::is_directory(status) || fs::is_empty(path, ec))
            fs::remove(path, ec);
    }
    m_added.clear();
}

Status move_staged_entries(const fs::path& staging, const fs::path& folder,
    const std::function<void(uint64_t)>& after_move, std::vector<fs::path>* added)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(staging, ec))) {
        auto entries = TRY(staged_entries(staging));
        uint64_t moved = 0;
        for (const auto& relative : entries) {
            if (added && !fs::exists(fs::symlink_status(folder / relative, ec)))
                added->push_back(relative);
            if (fs::is_directory(fs::symlink_status(staging / relative, ec))) {
                TRY_STATUS(zip::make_folder_inside(folder, relative));
            } else {
                if (relative.has_parent_path())
                    TRY_STATUS(zip::make_folder_inside(folder, relative.parent_path()));
                fs::rename(staging / relative, folder / relative, ec);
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
