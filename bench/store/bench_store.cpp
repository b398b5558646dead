// Store download throughput and memory: one object from the test cloud on loopback,
// fetched by the download engine, by `curl` and by `aria2c -x6 -s6` in the same run.
// Targets: at least 0.9x both at full speed; with every connection held to a fixed
// rate by the cloud, at least 5x a single curl; peak resident memory under 64 MiB.
// VENDELO_BENCH_STORE_MIB scales the full-speed object (1024 by default). Files go to a
// fresh folder under /tmp, removed at the end.
#include "platform/process.h"
#include "store/client.h"
#include "store/engine.h"
#include "store/digest.h"
#include "support/fake_cloud/fake_cloud.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vendelo;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds the program took, or a negative number when it is missing or failed.
double timed(const std::string& program, std::vector<std::string> args)
{
    platform::SpawnOptions options;
    options.program = program;
    options.args = std::move(args);
    options.search_path = true;
    options.new_session = false;
    auto start = std::chrono::steady_clock::now();
    auto status = platform::run_and_wait(options);
    if (!status.ok() || !status->exited || status->code != 0)
        return -1;
    return seconds_since(start);
}

struct Setup {
    test::FakeCloud cloud;
    std::shared_ptr<store::StoreClient> client;
    fs::path folder;

    Setup()
    {
        cloud.accept_access_token("at-bench");
        store::StoreSettings settings;
        settings.api_origin = settings.bucket_origin = cloud.store_url();
        client = std::make_shared<store::StoreClient>(settings);
        char pattern[] = "/tmp/vendelo-bench-store-XXXXXX";
        folder = ::mkdtemp(pattern);
    }
    ~Setup()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    std::string address(const std::string& key) { return store::presign_url(*client, key, "at-bench").value().url; }

    double engine(const std::string& key, std::uint64_t size, const std::string& sha)
    {
        fs::remove(folder / "p.part");
        fs::remove(folder / "p.part.state");
        store::DownloadJob job;
        job.id = "bench";
        job.url = address(key);
        job.presign = store::PresignContext { key, "at-bench" };
        job.part_path = folder / "p.part";
        job.state_path = folder / "p.part.state";
        job.total = size;
        job.cancel = std::make_shared<std::atomic<bool>>(false);
        auto start = std::chrono::steady_clock::now();
        auto outcome = store::download_resumable(*client, job);
        double took = seconds_since(start);
        if (!outcome.ok() || store::hash_file_blocking(job.part_path).value() != sha) {
            std::printf("engine download failed: %s\n", outcome.ok() ? "wrong digest" : outcome.error().message().c_str());
            return -1;
        }
        fs::remove(job.part_path);
        return took;
    }
    double curl(const std::string& key)
    {
        double took = timed("curl", { "-sf", "-o", (folder / "curl.out").string(), address(key) });
        fs::remove(folder / "curl.out");
        return took;
    }
    double aria2c(const std::string& key)
    {
        double took = timed("aria2c", { "-q", "-x6", "-s6", "--allow-overwrite=true", "--auto-file-renaming=false", "-d", folder.string(), "-o", "aria.out", address(key) });
        fs::remove(folder / "aria.out");
        return took;
    }
};

void compare(const char* what, double ours, double theirs, double at_least)
{
    if (theirs < 0) {
        std::printf("  %-32s not run (missing or failed)\n", what);
        return;
    }
    double ratio = theirs / ours;
    std::printf("  %-32s %7.2f s, ours %6.2f s: %5.2fx (target >= %.1fx: %s)\n", what, theirs, ours, ratio, at_least,
        ratio >= at_least ? "met" : "MISSED");
}

} // namespace

int main()
{
    std::uint64_t mib = 1024;
    if (const char* scale = std::getenv("VENDELO_BENCH_STORE_MIB"))
        mib = std::max<std::uint64_t>(8, std::strtoull(scale, nullptr, 10));
    Setup setup;
    auto& cloud = setup.cloud.store();

    const std::uint64_t size = mib * MiB;
    std::string sha = cloud.add_object("big", size, 3);
    std::printf("full speed, %llu MiB on loopback\n", static_cast<unsigned long long>(mib));
    double ours = setup.engine("big", size, sha);
    if (ours < 0)
        return 1;
    std::printf("  %-32s %7.2f s (%.0f MiB/s)\n", "download engine", ours, mib / ours);
    compare("curl", ours, setup.curl("big"), 0.9);
    compare("aria2c -x6 -s6", ours, setup.aria2c("big"), 0.9);

    const std::uint64_t limited = 48 * MiB, rate = 4 * MiB;
    std::string limited_sha = cloud.add_object("limited", limited, 4);
    cloud.set_rate_limit(rate);
    std::printf("every connection held to %llu MiB/s, 48 MiB\n", static_cast<unsigned long long>(rate / MiB));
    double ours_limited = setup.engine("limited", limited, limited_sha);
    if (ours_limited < 0)
        return 1;
    std::printf("  %-32s %7.2f s\n", "download engine", ours_limited);
    compare("single curl", ours_limited, setup.curl("limited"), 5.0);
    cloud.set_rate_limit(0);

    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    double peak = usage.ru_maxrss / 1024.0; // this process: engine and the in-process cloud
    std::printf("peak resident memory %.1f MiB (target < 64 MiB: %s)\n", peak, peak < 64 ? "met" : "MISSED");
    return 0;
}
