#include "update/self_update.h"

#include "net/secure_origin.h"
#include "store/digest.h"
#include "store/engine.h"
#include "update/manifest.h"
#include "util/text.h"

#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

namespace vendelo::update {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t smallest_build = 1024;
constexpr const char* too_small = "downloaded update is implausibly small";

// One update at a time per App: two would share the same .new and .part files.
struct UpdateInProgress {
    std::atomic<bool> busy { false };
};

Status from_error_code(const std::error_code& error)
{
    if (error)
        return Error(error.message());
    return {};
}

void remove_quietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

struct UpdatePaths {
    fs::path executable, fresh, archived, part, state;
};

Result<UpdatePaths> update_paths(const App& app)
{
    const auto& executable = app.executable_path();
    if (!executable)
        return Error("cannot determine the running executable");
    fs::path folder = executable->parent_path();
    if (folder.empty())
        return Error("cannot resolve exe directory");
    std::string name = executable->filename().string();
    if (name.empty())
        return Error("cannot resolve exe name");
    return UpdatePaths { *executable, folder / (name + ".new"), folder / (name + ".old"), folder / (name + ".part"), folder / (name + ".part.state") };
}

// Removes the new build when the update ends, however it ends: after a swap there is
// none left to remove, and before one it must not outlive a failure.
struct RemovedAtEnd {
    fs::path path;
    ~RemovedAtEnd() { remove_quietly(path); }
};

constexpr const char* download_id = "self-update";

// The resumable engine's job, after an earlier partial file that cannot be resumed is gone.
store::DownloadJob resumable_job(const std::string& url, std::uint64_t size, const UpdatePaths& paths, const SwapSteps& steps)
{
    std::error_code error;
    bool keep = fs::exists(paths.state, error) && fs::exists(paths.part, error) && fs::file_size(paths.part, error) == size && !error;
    if (!keep) {
        remove_quietly(paths.part);
        remove_quietly(paths.state);
    }
    store::DownloadJob job;
    job.id = download_id; // never registered for cancelling, and no App: no progress events
    job.url = url;
    job.part_path = paths.part;
    job.state_path = paths.state;
    job.total = size;
    job.cancel = std::make_shared<const std::atomic<bool>>(false);
    job.hops = store::Hops::secure_only;
    job.free_space = steps.free_space;
    return job;
}

// The new build by the resumable engine, and its digest; none when the plain download
// has to follow.
std::optional<std::string> download_resuming(const store::StoreClient& client, const store::DownloadJob& job, const UpdatePaths& paths)
{
    std::string digest;
    if (!store::download_resumable(client, job, &digest).ok())
        return std::nullopt;
    std::error_code error;
    fs::rename(paths.part, paths.fresh, error);
    if (error)
        return std::nullopt;
    remove_quietly(paths.state);
    return digest;
}

Status download_plain(const store::StoreClient& client, const std::string& url, const fs::path& fresh, const SwapSteps& steps)
{
    std::string body;
    store::Exchange exchange = client.get(
        url, {}, std::nullopt, {}, [&](const char* data, std::size_t size) {
            body.append(data, size);
            return true;
        },
        {}, store::Hops::secure_only);
    if (exchange.ending == store::Ending::no_reply)
        return Error(store::send_error_text(url));
    if (exchange.status >= 400 && exchange.status <= 599)
        return Error(store::status_error_text(exchange.status, url));
    if (exchange.ending != store::Ending::complete)
        return Error(store::body_error_text(url));
    if (body.size() < smallest_build)
        return Error(too_small);
    // Written into a disk that cannot hold it, it would take every free block first.
    TRY_STATUS(store::check_room(download_id, fresh.parent_path(), body.size(), steps.free_space));
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    if (!out)
        return Error("cannot write " + fresh.string());
    return {};
}

// Size, digest (`digest` when the download took it already), and the running program's
// mode bits (so it can be started).
Status check_new_build(App& app, const UpdatePaths& paths, const std::string& expected, std::optional<std::string> digest)
{
    std::error_code error;
    std::uint64_t size = fs::file_size(paths.fresh, error);
    if (error || size < smallest_build)
        return Error(too_small);
    if (!digest)
        digest = TRY(store::hash_file_sha256(app.blocking(), paths.fresh));
    // The computed digest is lower-case; the expected one may be written in capitals.
    if (!text::equals_ignoring_ascii_case(expected, *digest))
        return Error("update integrity check failed (expected " + expected + ", got " + *digest + ")");
    fs::perms mode = fs::status(paths.executable, error).permissions();
    if (error)
        mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(paths.fresh, mode | fs::perms::owner_exec, fs::perm_options::replace, error);
    return from_error_code(error);
}

} // namespace

SwapSteps real_swap_steps()
{
    SwapSteps steps;
    steps.rename = [](const fs::path& from, const fs::path& to) {
        std::error_code error;
        fs::rename(from, to, error);
        return from_error_code(error);
    };
    steps.hard_link = [](const fs::path& existing, const fs::path& link) {
        std::error_code error;
        fs::create_hard_link(existing, link, error);
        return from_error_code(error);
    };
    return steps;
}

Status download_and_install_update(App& app, const store::StoreClient& client, const SwapSteps& steps)
{
    auto& guard = app.shared<UpdateInProgress>();
    if (guard.busy.exchange(true))
        return Error("an update is already being installed");
    std::shared_ptr<void> release(nullptr, [&guard](void*) { guard.busy = false; });

    auto manifest = TRY(fetch_update_manifest(client));
    if (!manifest)
        return Error("update manifest unavailable");
    if (!manifest->sha256 || manifest->sha256->empty())
        return Error("the update manifest gives no sha256, so the new build cannot be checked");
    if (!net::is_secure_origin(manifest->url))
        return Error("the new build's address is neither https nor loopback: " + manifest->url);
    const std::string& url = manifest->url;
    UpdatePaths paths = TRY(update_paths(app));
    RemovedAtEnd fresh_build { paths.fresh };

    // A size known in advance is measured against the free space before any byte comes:
    // a refusal is the answer, never a reason to try the other way.
    auto size = client.content_length(url, store::Hops::secure_only);
    std::optional<std::string> digest;
    if (size && *size >= smallest_build) {
        store::DownloadJob job = resumable_job(url, *size, paths, steps);
        TRY_STATUS(store::check_room_for(job));
        digest = download_resuming(client, job, paths);
    }
    if (!digest) {
        if (size)
            TRY_STATUS(store::check_room(download_id, paths.fresh.parent_path(), *size, steps.free_space));
        TRY_STATUS(download_plain(client, url, paths.fresh, steps));
    }
    TRY_STATUS(check_new_build(app, paths, *manifest->sha256, std::move(digest)));

    // The swap: the executable's path names a working program throughout.
    remove_quietly(paths.archived);
    bool linked = steps.hard_link(paths.executable, paths.archived).ok();
    if (!linked) {
        if (auto archived = steps.rename(paths.executable, paths.archived); !archived.ok())
            return Error("swap (archive old): " + archived.error().message());
    }
    if (auto installed = steps.rename(paths.fresh, paths.executable); !installed.ok()) {
        if (linked)
            remove_quietly(paths.archived);
        else
            (void)steps.rename(paths.archived, paths.executable);
        return Error("swap (install new): " + installed.error().message());
    }

    // The new program must find the instance name free, or it would hand over to us and end.
    WindowHost* windows = app.windows();
    if (windows)
        windows->release_single_instance();
    platform::SpawnOptions start;
    start.program = paths.executable.string();
    auto started = app.services().processes->spawn_detached(start);
    if (!started.ok()) {
        (void)steps.rename(paths.archived, paths.executable);
        if (windows)
            windows->reclaim_single_instance();
        return started.release_error();
    }
    app.request_exit(0);
    return {};
}

} // namespace vendelo::update
