/*
 * Compresses files on worker threads while the calling thread writes the finished entries to the
 * zip in the order given. A file's job goes into two lists: `queue`, from which workers take it in
 * whatever order suits them, and `window`, which fixes the order of writing. A worker stores its
 * result and marks the job done; the caller pops the front of the window once it is done and
 * writes it without holding the lock. Large files bypass the workers after the window is drained.
 * The first failure stops the workers and makes later calls fail.
 */
#include "archive/entry_pipeline.h"

#include "archive/zip_tree.h"
#include "platform/exclusive_file.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vendelo::archive {

namespace fs = std::filesystem;

namespace {

// Shared by the queue, the window and the worker that takes it. The worker fills `result` and
// `file_size`, and the caller reads them only after seeing `done` under the lock.
struct Job {
    std::string name;
    fs::path path;
    bool is_folder = false;
    std::uint64_t listed_size = 0;
    bool done = false;
    // Filled by a worker: the entry, or why it could not be made.
    std::optional<Result<zip::CompressedEntry>> result;
    std::uint64_t file_size = 0;
};

// What the streamed path does for one file, into memory.
Result<zip::CompressedEntry> compress_file(zip::EntryCompressor& compressor, Job& job, const zip::EntryOptions& options,
    std::vector<std::uint8_t>& buffer)
{
    auto file = TRY(platform::File::open_read(job.path));
    // The size comes from the open file, not the listing, which may be out of date by now. Reading
    // goes on until a read returns nothing.
    job.file_size = TRY(packable_size(file));
    TRY_STATUS(compressor.begin(job.name, options));
    for (std::uint64_t offset = 0;;) {
        auto n = TRY(file.read_at(offset, buffer));
        if (n == 0)
            break;
        TRY_STATUS(compressor.write({ buffer.data(), n }));
        offset += n;
    }
    return compressor.end();
}

} // namespace

struct EntryPipeline::Shared {
    zip::Writer& writer;
    PipelineOptions options;
    zip::EntryOptions worker_options;

    // Guards both lists, the byte count, the two flags and each job's `done`. Compression and
    // writing happen outside it, so neither holds up the other.
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable job_done;
    std::deque<std::shared_ptr<Job>> queue;  // not yet taken by a worker
    std::deque<std::shared_ptr<Job>> window; // given, not yet written, in order
    // The sum of the listed sizes in the window; the same listed size is added and taken off, so
    // the count comes back to 0 whatever the files really hold.
    std::uint64_t window_bytes = 0;
    bool stopping = false;
    bool failed = false;
    std::vector<zip::EntryCompressor> compressors; // one per worker
    std::vector<std::thread> workers;

    // `worker_options` is built from the member `options`, not from the moved-from `o`, so
    // `options` has to stay declared before it.
    Shared(zip::Writer& w, PipelineOptions o) : writer(w), options(std::move(o)), worker_options(options.file_options)
    {
        // Zstandard gives the same bytes for any number of its own threads above
        // 0; one each keeps the workers' memory and threads down.
        if (worker_options.workers > 0)
            worker_options.workers = 1;
    }

    // The next job worker `index` may take, or none; under the lock.
    std::shared_ptr<Job> take(std::size_t index)
    {
        // Workers with an index below `threads` take the oldest job of any size; those after them
        // pass over larger files. With a limit of 128 KiB and a queue of 1 MiB, 10 KiB, such a
        // worker takes the second job. This leaves the order of the archive alone, since the
        // window keeps it.
        if (index < std::max(1u, options.threads)) {
            if (queue.empty())
                return nullptr;
            auto job = std::move(queue.front());
            queue.pop_front();
            return job;
        }
        // A look a little way ahead is enough: most files are small where it matters.
        constexpr std::size_t look_ahead = 64;
        for (std::size_t i = 0; i < queue.size() && i < look_ahead; ++i) {
            if (queue[i]->listed_size <= options.small_size) {
                auto job = std::move(queue[i]);
                queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
                return job;
            }
        }
        return nullptr;
    }

    void work(std::size_t index)
    {
        // A block size of 0 would make an empty buffer, and a read of nothing is taken for the end
        // of the file.
        std::vector<std::uint8_t> buffer(options.block_size == 0 ? 8192 : options.block_size);
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                // The predicate itself takes the job, under the lock, so two workers cannot get
                // the same one. `stopping` is tested first, so no job is taken once it is set.
                work_ready.wait(lock, [&] { return stopping || (job = take(index)) != nullptr; });
                if (stopping)
                    return;
            }
            Result<zip::CompressedEntry> result = Error("");
            // An escaping exception would end the process.
            try {
                result = compress_file(compressors[index], *job, worker_options, buffer);
            } catch (const std::exception& e) {
                result = Error(e.what());
            }
            std::lock_guard lock(mutex);
            job->result = std::move(result);
            job->done = true;
            job_done.notify_all();
        }
    }

    // Writes the first outstanding entry, waiting for it when `wait`; false
    // when there was none to write.
    Result<bool> write_front(bool wait)
    {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex);
            if (window.empty())
                return false;
            // Only the calling thread pops the window, so the front job stays the same during the
            // wait, even when other jobs finish first.
            if (wait)
                job_done.wait(lock, [&] { return window.front()->done; });
            else if (!window.front()->done)
                return false;
            job = std::move(window.front());
            window.pop_front();
            window_bytes -= job->listed_size;
        }
        // The job has left the window and is done, so no worker touches it any more and it can be
        // written without the lock.
        auto status = write(*job);
        if (!status.ok()) {
            fail();
            return status.error();
        }
        return true;
    }

    Status write(Job& job)
    {
        // A folder never went to a worker and has no result, so it must be handled before `result`
        // is dereferenced.
        if (job.is_folder)
            return writer.add_directory(job.name);
        auto& result = *job.result;
        if (!result.ok())
            return result.error();
        if (options.on_file_size)
            options.on_file_size(job.file_size);
        return writer.add_compressed(std::move(result.value()));
    }

    Status write_ready()
    {
        while (TRY(write_front(false))) {
        }
        return {};
    }

    Status drain()
    {
        while (TRY(write_front(true))) {
        }
        return {};
    }

    void give(std::shared_ptr<Job> job)
    {
        std::lock_guard lock(mutex);
        window_bytes += job->listed_size;
        if (!job->is_folder) {
            // The job is in both lists before the lock is let go. The queue gets a copy of the
            // pointer, as the window takes the original by move.
            queue.push_back(job);
            // Not every worker takes every job.
            work_ready.notify_all();
        }
        window.push_back(std::move(job));
    }

    bool window_full()
    {
        std::lock_guard lock(mutex);
        // The new file is not counted yet: with the default 32 MiB limit, 31 MiB outstanding still
        // admits a 4 MiB file.
        return window.size() >= options.window_entries || window_bytes >= options.window_bytes;
    }

    void fail()
    {
        // A worker in the middle of a file finishes it and then sees `stopping`. Jobs left in the
        // window are never written, because check_usable refuses later calls.
        std::lock_guard lock(mutex);
        failed = true;
        stopping = true;
        queue.clear();
        work_ready.notify_all();
    }

    // With nothing outstanding every worker is idle: their contexts are given
    // back while a large file has the memory.
    void release_compressors()
    {
        std::lock_guard lock(mutex);
        for (auto& compressor : compressors)
            compressor.release();
    }

    Status check_usable()
    {
        std::lock_guard lock(mutex);
        if (failed)
            return Error("the archive failed earlier");
        return {};
    }
};

EntryPipeline::EntryPipeline(zip::Writer& writer, PipelineOptions options)
    : m_shared(std::make_unique<Shared>(writer, std::move(options)))
{
    auto& shared = *m_shared;
    unsigned threads = std::max(1u, shared.options.threads) + shared.options.small_threads;
    // All compressors are made before the first thread starts: growing the vector moves its
    // elements, which a running worker would be using.
    for (unsigned i = 0; i < threads; ++i)
        shared.compressors.emplace_back(writer.options());
    for (unsigned i = 0; i < threads; ++i)
        shared.workers.emplace_back([&shared, i] { shared.work(i); });
}

EntryPipeline::~EntryPipeline()
{
    {
        // Setting the flag under the lock keeps a worker from missing the wake-up between its test
        // and its sleep. The joins must end before Shared goes, since the threads hold a reference
        // to it.
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->work_ready.notify_all();
    }
    for (auto& worker : m_shared->workers)
        worker.join();
}

Status EntryPipeline::add_directory(std::string name)
{
    auto& shared = *m_shared;
    TRY_STATUS(shared.check_usable());
    auto job = std::make_shared<Job>();
    job->name = std::move(name);
    job->is_folder = true;
    // Done from the start, the folder waits in the window only for the entries before it.
    job->done = true;
    shared.give(std::move(job));
    return shared.write_ready();
}

Status EntryPipeline::add_file(std::string name, fs::path path, std::uint64_t listed_size)
{
    auto& shared = *m_shared;
    TRY_STATUS(shared.check_usable());
    if (listed_size > shared.options.streamed_above) {
        // Earlier entries have to be in the archive before this one is streamed straight into it.
        // The drain also leaves the workers idle, which release_compressors relies on.
        TRY_STATUS(shared.drain());
        shared.release_compressors();
        std::vector<std::uint8_t> buffer(shared.options.block_size == 0 ? 8192 : shared.options.block_size);
        auto status = stream_file_entry(shared.writer, name, path, shared.options.file_options, buffer,
            shared.options.on_file_size);
        // Released before the status is looked at, so the memory is given back after a failure
        // too.
        shared.writer.release_compressor();
        if (!status.ok())
            shared.fail();
        return status;
    }
    while (shared.window_full())
        TRY(shared.write_front(true));
    auto job = std::make_shared<Job>();
    job->name = std::move(name);
    job->path = std::move(path);
    job->listed_size = listed_size;
    shared.give(std::move(job));
    // Writes whatever is finished without waiting, so an error returned here may belong to a file
    // given earlier.
    return shared.write_ready();
}

bool EntryPipeline::failed() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->failed;
}

Status EntryPipeline::finish()
{
    TRY_STATUS(m_shared->check_usable());
    // The workers stay alive and idle afterwards; the destructor ends them.
    return m_shared->drain();
}

} // namespace vendelo::archive
