/*
 * Unpacks the "files/" tree of a package into a folder with several threads. extract_all starts
 * workers over one shared state; each opens its own reader, takes the next index from an atomic
 * counter, writes that entry and reports progress under a lock. An error or exception sets a stop
 * flag that workers read before taking another entry, and the outcome is read once all are joined.
 * Extraction and the list of installed names share the same naming rules, so both skip the same
 * entries.
 */
#include "installer/extraction.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "installer/install_progress.h"
#include "platform/cpu_count.h"
#include "zip/entry_output.h"
#include "zip/entry_path.h"

namespace vendelo::installer {

namespace fs = std::filesystem;

namespace {

struct ExtractionState {
    std::mutex error_mutex;
    std::optional<std::string> error;
    std::atomic<uint64_t> next_index { 0 };
    std::atomic<uint64_t> done_count { 0 };
    std::mutex emission_mutex;
    std::chrono::steady_clock::time_point last_emission;
    std::atomic<bool> stop { false };
    // A worker that threw: an internal failure of the installation, not an extraction error.
    std::mutex internal_mutex;
    std::exception_ptr internal_failure;
};

struct WorkerInput {
    const Extraction& job;
    const std::function<std::chrono::steady_clock::time_point()>& clock;
};

void fail_worker(ExtractionState& state, const std::string& text)
{
    state.stop = true;
    std::lock_guard lock(state.error_mutex);
    state.error = text;
}

void extract_worker(ExtractionState& state, const WorkerInput& input)
{
    // An exception leaving a thread's function would end the process, so it is stored here and
    // rethrown by extract_all.
    try {
        auto reader = zip::Reader::open_file(input.job.package);
        if (!reader.ok())
            return fail_worker(state, reader.error().message());
        for (;;) {
            if (state.stop)
                return;
            // The atomic increment hands no index to two workers; the counter may run past the
            // total at the end.
            uint64_t index = state.next_index++;
            if (index >= input.job.total)
                return;
            auto written = extract_zip_entry(reader.value(), index, input.job.folder);
            if (!written.ok())
                return fail_worker(state, written.error().message());
            // Skipped entries count too; otherwise the count would not reach the total and the
            // closing event would not be sent.
            uint64_t d = ++state.done_count;
            if (input.job.after_entry)
                input.job.after_entry(d);
            // Extraction fills 0.1 to 0.85 of the whole progress: 50 of 100 entries give 0.475.
            float pct = static_cast<float>(d) / static_cast<float>(input.job.total) * 0.75f + 0.1f;

            std::lock_guard lock(state.emission_mutex);
            auto now = input.clock();
            // Events keep at least 100 ms apart, except the one for the last entry counted.
            if (now - state.last_emission >= std::chrono::milliseconds(100) || d == input.job.total) {
                std::string message = written->has_value()
                    ? **written
                    : std::to_string(d) + "/" + std::to_string(input.job.total) + " files";
                emit_install_progress(input.job.app, input.job.id, "extracting", pct, message);
                state.last_emission = now;
            }
        }
    } catch (...) {
        state.stop = true;
        std::lock_guard lock(state.internal_mutex);
        state.internal_failure = std::current_exception();
    }
}

} // namespace

std::string slashes(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c == '\\')
            c = '/';
    }
    return out;
}

std::optional<fs::path> entry_target(const std::string& relative)
{
    return zip::safe_entry_target(fs::path(), relative);
}

std::optional<std::string> package_relative_name(const std::string& stored)
{
    std::string name = slashes(stored);
    // A bare "files/" names nothing below the tree and is dropped; "files\bin\a.exe" yields
    // "bin/a.exe".
    if (name.size() <= 6 || name.compare(0, 6, "files/") != 0)
        return std::nullopt;
    return name.substr(6);
}

std::vector<std::string> package_entry_names(const zip::Reader& reader)
{
    std::vector<std::string> names;
    for (const zip::Entry& entry : reader.entries()) {
        auto relative = package_relative_name(entry.name);
        auto target = relative ? entry_target(*relative) : std::nullopt;
        if (target)
            names.push_back(target->generic_string() + (entry.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// With 16 hardware threads, 3 entries give 3 workers and 100 give 8; with an unknown count, 100
// entries give 4.
unsigned extraction_worker_count(std::optional<unsigned> hardware_threads, uint64_t total)
{
    uint64_t p = hardware_threads.value_or(4);
    uint64_t n = std::min<uint64_t>(p, std::max<uint64_t>(total, 1));
    return static_cast<unsigned>(std::min<uint64_t>(n, 8));
}

Result<std::optional<std::string>> extract_zip_entry(const zip::Reader& reader, size_t index,
    const fs::path& install_folder)
{
    // The entry is opened before its name is judged, so a failure to open is an error even for an
    // entry that would be skipped.
    TRY_STATUS(reader.open_entry(index));
    const zip::Entry& entry = reader.entry(index);
    auto relative = package_relative_name(entry.name);
    auto target = relative ? entry_target(*relative) : std::nullopt;
    if (!target)
        return std::optional<std::string>();
    // Never through a link already in the folder: that would write outside it.
    if (entry.is_directory())
        TRY_STATUS(zip::make_folder_inside(install_folder, *target));
    else
        TRY_STATUS(zip::extract_inside(reader, index, install_folder, *target));
    // This is the name as stored below the tree, not the normalised target; the progress event
    // shows it.
    return relative;
}

Status extract_all(const Extraction& job)
{
    auto clock = job.clock ? job.clock : [] { return std::chrono::steady_clock::now(); };
    auto hardware = job.hardware_threads ? job.hardware_threads : platform::available_parallelism();
    unsigned workers = extraction_worker_count(hardware, job.total);

    ExtractionState state;
    state.last_emission = clock();
    WorkerInput input { job, clock };
    {
        // Declared outside the try so that, when a thread cannot be started, the stop flag is set
        // before the destructors join the others. The end of this block joins them as well, which
        // is why the results below are read without a lock.
        std::vector<std::jthread> threads;
        try {
            for (unsigned i = 0; i < workers; ++i)
                threads.emplace_back([&state, &input] { extract_worker(state, input); });
        } catch (...) {
            // The threads already started stop at their next turn and are joined here.
            state.stop = true;
            throw;
        }
    }
    // Tested before the stop flag, because a worker that threw sets that flag too and would
    // otherwise be reported as an ordinary extraction error.
    if (state.internal_failure)
        std::rethrow_exception(state.internal_failure);
    if (state.stop)
        return Error(state.error.value_or("extraction failed"));
    return {};
}

} // namespace vendelo::installer
