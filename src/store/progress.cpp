/*
 * Turns download states into JSON events for the page and holds the flags that stop downloads. The
 * three public emit functions each fill a DownloadProgress and pass it through one serializer and
 * one guarded send. Cancellation is separate: a DownloadRegistration keeps a flag in the table for
 * its lifetime, cancel() sets it by id, and the download sees it through its own shared pointer.
 */
#include "store/progress.h"

#include <charconv>
#include <cstdlib>

namespace vendelo::store {

namespace {

// The shortest decimal that reads back as this float ("0.33333334"), as a JSON
// number; through a plain double it would show the float's binary tail.
double float_as_written(float value)
{
    char text[32];
    // to_chars writes no terminator, so the last byte of the buffer is kept back for the zero that
    // strtod needs.
    auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end = 0;
    return std::strtod(text, nullptr);
}

void emit(const App& app, const DownloadProgress& progress)
{
    try {
        app.emit(DOWNLOAD_PROGRESS_EVENT, serialize_download_progress(progress));
    } catch (...) {
        // A progress report that cannot go out is dropped; the download goes on.
    }
}

} // namespace

Json serialize_download_progress(const DownloadProgress& progress)
{
    Json out = Json::object();
    out["id"] = progress.id;
    out["downloaded"] = progress.downloaded;
    out["total"] = progress.total;
    out["pct"] = float_as_written(progress.pct);
    out["done"] = progress.done;
    out["error"] = progress.error ? Json(*progress.error) : Json(nullptr);
    return out;
}

void emit_download_progress(const App& app, std::string_view id, std::uint64_t downloaded, std::uint64_t total)
{
    float pct = total == 0 ? 0.0f : static_cast<float>(downloaded) / static_cast<float>(total);
    emit(app, DownloadProgress { std::string(id), downloaded, total, pct, false, std::nullopt });
}

void emit_download_error(const App& app, std::string_view id, std::string_view error)
{
    // done stays false on failure; a non-null error is what marks this end.
    emit(app, DownloadProgress { std::string(id), 0, 0, 0.0f, false, std::string(error) });
}

void emit_download_done(const App& app, std::string_view id, std::uint64_t size)
{
    emit(app, DownloadProgress { std::string(id), size, size, 1.0f, true, std::nullopt });
}

CancelFlag DownloadCancelTable::add(const std::string& id)
{
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(m_mutex);
    // Replacing an entry leaves the earlier download its own flag, but cancel() can no longer
    // reach it.
    m_flags[id] = flag;
    return flag;
}

void DownloadCancelTable::cancel(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_flags.find(id); it != m_flags.end())
        it->second->store(true);
}

void DownloadCancelTable::remove(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    m_flags.erase(id);
}

bool DownloadCancelTable::contains(const std::string& id) const
{
    std::lock_guard lock(m_mutex);
    return m_flags.count(id) > 0;
}

// m_flag is built from m_id because id has been moved from by then; this relies on m_id being
// declared before m_flag.
DownloadRegistration::DownloadRegistration(DownloadCancelTable& table, std::string id)
    : m_table(table), m_id(std::move(id)), m_flag(table.add(m_id))
{
}

DownloadRegistration::~DownloadRegistration() { m_table.remove(m_id); }

} // namespace vendelo::store
