// Store download throughput, connections and memory: one object from the test cloud on
// loopback, fetched by the download engine, by `curl` and by `aria2c -x6 -s6` in the same
// run; plain http, with every connection held to a fixed rate, and over TLS (a TLS front
// with a certificate made for the run, trusted by this benchmark alone).
// Targets: at least 0.9x curl and aria2c at full speed, also with the SHA-256 the engine
// takes while it writes (as a package download asks for it); at a fixed rate per connection,
// 48 MiB (one chunk per worker) at least 5x a single curl and the whole object (many
// chunks per worker) at least 0.9x aria2c; over TLS at least 0.9x aria2c, with at most
// one handshake per worker and the probe per download, whatever its size; peak resident
// memory under 64 MiB. VENDELO_BENCH_STORE_MIB scales the object (1024 by default).
// Files go to a fresh folder under /tmp, removed at the end; a missing peer tool skips
// its comparison with a line.
#include "common/target.h"
#include "platform/process.h"
#include "store/client.h"
#include "store/digest.h"
#include "store/engine.h"
#include "support/fake_cloud/fake_cloud.h"
#include "support/tls_proxy.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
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

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::error_code ec;
        if (!folder.empty() && fs::exists(fs::path(folder) / program, ec))
            return true;
    }
    return false;
}

// Seconds the program took; none when it is not installed, negative when it failed.
std::optional<double> timed(const std::string& program, std::vector<std::string> args)
{
    if (!on_path(program))
        return std::nullopt;
    platform::SpawnOptions options;
    options.program = program;
    options.args = std::move(args);
    options.search_path = true;
    options.new_session = false;
    auto start = std::chrono::steady_clock::now();
    auto status = platform::run_and_wait(options);
    if (!status.ok() || !status->exited || status->code != 0)
        return -1.0;
    return seconds_since(start);
}

struct Setup {
    test::FakeCloud cloud;
    fs::path folder;
    std::unique_ptr<test::TlsProxy> tls;

    Setup()
    {
        cloud.accept_access_token("at-bench");
        char pattern[] = "/tmp/vendelo-bench-store-XXXXXX";
        folder = ::mkdtemp(pattern);
        tls = std::make_unique<test::TlsProxy>(cloud.store().port(), folder);
    }
    ~Setup()
    {
        tls.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    store::StoreClient client(bool over_tls) const
    {
        store::StoreSettings settings;
        settings.api_origin = settings.bucket_origin = cloud.store_url();
        if (over_tls)
            settings.ca_file = tls->certificate().string();
        return store::StoreClient(settings);
    }
    // A presigned address of the object, on the TLS front when asked.
    std::string address(const std::string& key, bool over_tls) const
    {
        std::string url = store::presign_url(client(false), key, "at-bench").value().url;
        return over_tls ? tls->url() + url.substr(cloud.store_url().size()) : url;
    }

    // `with_digest`: the SHA-256 taken while writing, as a package download asks for it.
    double engine(const std::string& key, std::uint64_t size, const std::string& sha, bool over_tls = false, bool with_digest = false)
    {
        fs::remove(folder / "p.part");
        fs::remove(folder / "p.part.state");
        store::DownloadJob job;
        job.id = "bench";
        job.url = address(key, over_tls);
        if (!over_tls)
            job.presign = store::PresignContext { key, "at-bench" };
        job.part_path = folder / "p.part";
        job.state_path = folder / "p.part.state";
        job.total = size;
        job.cancel = std::make_shared<std::atomic<bool>>(false);
        auto start = std::chrono::steady_clock::now();
        std::string digest;
        auto outcome = store::download_resumable(client(over_tls), job, with_digest ? &digest : nullptr);
        double took = seconds_since(start);
        if (!outcome.ok() || (with_digest ? digest : store::hash_file_blocking(job.part_path).value()) != sha) {
            std::printf("engine download failed: %s\n", outcome.ok() ? "wrong digest" : outcome.error().message().c_str());
            return -1;
        }
        fs::remove(job.part_path);
        return took;
    }
    std::optional<double> curl(const std::string& key)
    {
        auto took = timed("curl", { "-sf", "-o", (folder / "curl.out").string(), address(key, false) });
        fs::remove(folder / "curl.out");
        return took;
    }
    std::optional<double> aria2c(const std::string& key, bool over_tls = false)
    {
        std::vector<std::string> args { "-q", "-x6", "-s6", "--allow-overwrite=true", "--auto-file-renaming=false", "-d", folder.string(), "-o", "aria.out" };
        if (over_tls)
            args.push_back("--ca-certificate=" + tls->certificate().string());
        args.push_back(address(key, over_tls));
        auto took = timed("aria2c", std::move(args));
        fs::remove(folder / "aria.out");
        return took;
    }
};

// Ours against a peer tool's time: their time over ours at least `at_least`.
void compare(const std::string& what, double ours, std::optional<double> theirs, double at_least)
{
    if (!theirs) {
        std::printf("  %s is not installed: comparison skipped\n", what.substr(0, what.find(' ')).c_str());
        return;
    }
    if (*theirs < 0) {
        bench::report_target(false, what + " failed, so ours could not be compared");
        return;
    }
    double ratio = *theirs / ours;
    char line[256];
    std::snprintf(line, sizeof line, "%s: %.2f s, ours %.2f s, %.2fx (at least %.1fx)", what.c_str(), *theirs, ours, ratio, at_least);
    bench::report_target(ratio >= at_least, line);
}

// The connections that carried the object requests logged from `from` on.
std::size_t connections_since(const test::StoreServer& store, std::size_t from, std::size_t& requests)
{
    auto log = store.object_requests();
    std::set<std::uint64_t> connections;
    requests = 0;
    for (std::size_t i = from; i < log.size(); ++i, ++requests)
        connections.insert(log[i].connection);
    return connections.size();
}

} // namespace

int main()
{
    std::uint64_t mib = 1024;
    if (const char* scale = std::getenv("VENDELO_BENCH_STORE_MIB"))
        mib = std::max<std::uint64_t>(8, std::strtoull(scale, nullptr, 10));
    Setup setup;
    auto& cloud = setup.cloud.store();
    const double per_gib = 1024.0 / static_cast<double>(mib);

    const std::uint64_t size = mib * MiB;
    std::string sha = cloud.add_object("big", size, 3);
    std::printf("full speed, %llu MiB on loopback\n", static_cast<unsigned long long>(mib));
    double ours = setup.engine("big", size, sha);
    if (ours < 0)
        return 1;
    std::printf("  %-32s %7.2f s (%.0f MiB/s)\n", "download engine", ours, mib / ours);
    compare("curl at full speed", ours, setup.curl("big"), 0.9);
    compare("aria2c -x6 -s6 at full speed", ours, setup.aria2c("big"), 0.9);
    double ours_digest = setup.engine("big", size, sha, false, true);
    if (ours_digest < 0)
        return 1;
    std::printf("  %-32s %7.2f s (%.2fx the download alone)\n", "with its SHA-256", ours_digest, ours_digest / ours);
    compare("curl at full speed, ours with the SHA-256", ours_digest, setup.curl("big"), 0.9);

    const std::uint64_t limited = 48 * MiB, rate = 4 * MiB;
    std::string limited_sha = cloud.add_object("limited", limited, 4);
    cloud.set_rate_limit(rate);
    std::printf("every connection held to %llu MiB/s, 48 MiB (one chunk per worker)\n", static_cast<unsigned long long>(rate / MiB));
    double ours_limited = setup.engine("limited", limited, limited_sha);
    if (ours_limited < 0)
        return 1;
    std::printf("  %-32s %7.2f s\n", "download engine", ours_limited);
    compare("single curl at 4 MiB/s a connection", ours_limited, setup.curl("limited"), 5.0);

    // The whole object: many chunks per worker, each after the last on the same connection.
    const std::uint64_t big_rate = 32 * MiB;
    cloud.set_rate_limit(big_rate);
    std::printf("every connection held to %llu MiB/s, %llu MiB (many chunks per worker)\n",
        static_cast<unsigned long long>(big_rate / MiB), static_cast<unsigned long long>(mib));
    double ours_big_limited = setup.engine("big", size, sha);
    if (ours_big_limited < 0)
        return 1;
    std::printf("  %-32s %7.2f s\n", "download engine", ours_big_limited);
    compare("aria2c -x6 -s6 at 32 MiB/s a connection", ours_big_limited, setup.aria2c("big"), 0.9);
    cloud.set_rate_limit(0);

    std::printf("over TLS, %llu MiB on loopback\n", static_cast<unsigned long long>(mib));
    std::size_t requests_before = cloud.object_requests().size();
    std::size_t handshakes_before = setup.tls->handshakes();
    double ours_tls = setup.engine("big", size, sha, true);
    if (ours_tls < 0)
        return 1;
    std::size_t requests = 0;
    std::size_t connections = connections_since(cloud, requests_before, requests);
    std::size_t handshakes = setup.tls->handshakes() - handshakes_before;
    std::printf("  %-32s %7.2f s (%.0f MiB/s), %.0f requests, %.0f connections and %.0f handshakes per GiB\n", "download engine",
        ours_tls, mib / ours_tls, requests * per_gib, connections * per_gib, handshakes * per_gib);
    {
        char line[200];
        std::snprintf(line, sizeof line, "TLS handshakes of one %llu MiB download: %zu (at most %zu, one per worker and the probe)",
            static_cast<unsigned long long>(mib), handshakes, store::MAX_WORKERS + 1);
        bench::report_target(handshakes <= store::MAX_WORKERS + 1, line);
    }
    handshakes_before = setup.tls->handshakes();
    auto aria_tls = setup.aria2c("big", true);
    if (aria_tls && *aria_tls >= 0)
        std::printf("  %-32s %7.2f s, %zu handshakes\n", "aria2c -x6 -s6", *aria_tls, setup.tls->handshakes() - handshakes_before);
    compare("aria2c -x6 -s6 over TLS", ours_tls, aria_tls, 0.9);

    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    double peak = usage.ru_maxrss / 1024.0; // this process: engine, the in-process cloud and TLS front
    char line[120];
    std::snprintf(line, sizeof line, "peak resident memory %.1f MiB (under 64 MiB)", peak);
    bench::report_target(peak < 64, line);
    return 0;
}
