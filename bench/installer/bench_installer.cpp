// Installing a generated package with install_package, against `bsdtar -xf` of the same
// .vdpkg (libarchive reads its Zstandard entries, on one thread) and `cp -r` of the
// installed tree, in two cases: about 1 GiB of a few thousand small files and four large
// ones, and a quarter of that in many small files. Our install runs as the product runs
// it (up to 8 extraction threads) and, for a like-for-like figure beside bsdtar, on one
// thread. Medians of three rounds taking turns. Targets (bench/common/target.h):
// faster than bsdtar, at most twice cp -r. VENDELO_BENCH_INSTALLER_MIB scales both cases.
//
// Everything lives in a fresh folder under /tmp, which is removed at the end; HOME, the
// XDG folders and the registry folder point into it, so nothing real is touched.
#include "../common/target.h"
#include "core/app.h"
#include "installer/install.h"
#include "platform/process.h"
#include "platform/services.h"
#include "zip/writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vendelo;

namespace {

// Half text-like, half noise, so compression has real work in both directions.
class Content {
public:
    explicit Content(uint64_t seed) : m_state(seed | 1) {}
    void fill(std::vector<uint8_t>& out, size_t size)
    {
        out.resize(size);
        static constexpr char words[] = "the quick brown fox jumps over the lazy dog; level data 0123456789 ";
        for (size_t i = 0; i < size; i += 8) {
            uint64_t r = next();
            bool noise = (i / 4096) % 2 == 1;
            for (size_t j = 0; j < 8 && i + j < size; ++j)
                out[i + j] = noise ? static_cast<uint8_t>(r >> (8 * j)) : static_cast<uint8_t>(words[(i + j + (r & 7)) % (sizeof words - 1)]);
        }
    }

private:
    uint64_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    uint64_t m_state;
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool run(const std::string& program, std::vector<std::string> args)
{
    platform::SpawnOptions options;
    options.program = program;
    options.args = std::move(args);
    options.search_path = true;
    options.new_session = false;
    auto status = platform::run_and_wait(options);
    return status.ok() && status->exited && status->code == 0;
}

void settle() { run("sync", {}); }

void read_through(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

struct Generated {
    uint64_t bytes = 0;
    size_t files = 0;
};

enum class Shape { mixed,
    small_files };

Status generate(const fs::path& package, Shape shape, uint64_t target_bytes, Generated& out)
{
    auto vdpkg = TRY(zip::Writer::create_file(package));
    Content content(42);
    std::vector<uint8_t> data;
    auto add = [&](const std::string& name, size_t size) -> Status {
        content.fill(data, size);
        TRY_STATUS(vdpkg.add_bytes("files/" + name, data, { zip::Method::Zstandard, 12 }));
        out.bytes += size;
        ++out.files;
        return {};
    };
    // Mixed: a quarter in small files spread over folders, the rest in four large ones.
    // Small files: all of it in files of 1 to 32 KiB, where the per-entry work dominates.
    uint64_t small_budget = shape == Shape::mixed ? target_bytes / 4 : target_bytes;
    size_t largest_small = shape == Shape::mixed ? 120 * 1024 : 32 * 1024;
    uint64_t small_total = 0;
    for (size_t i = 0; small_total < small_budget; ++i) {
        size_t size = 1024 + (i * 7919) % largest_small;
        TRY_STATUS(add("data/d" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".bin", size));
        small_total += size;
    }
    std::string executable = "data/d0/f0.bin";
    if (shape == Shape::mixed) {
        uint64_t large = (target_bytes - small_total) / 4;
        for (int i = 0; i < 4; ++i)
            TRY_STATUS(add("big/pack" + std::to_string(i) + ".dat", static_cast<size_t>(large)));
        executable = "big/pack0.dat";
    }

    std::string manifest = "id bench.package\nname Bench Package\nversion v1\ntype GAME\nexecutable " + executable + "\nsize "
        + std::to_string(out.bytes) + "\ngradient\n  - \"#000000\"\n  - \"#ffffff\"\n";
    TRY_STATUS(vdpkg.add_bytes("manifest.velk", std::string_view(manifest), { zip::Method::Zstandard, 12 }));
    TRY_STATUS(vdpkg.finish());
    return {};
}

// Each install gets a home and registry of its own, so the same package installs again
// as if for the first time.
Status install_into(const fs::path& root, const fs::path& package, const std::string& name, std::optional<unsigned> threads)
{
    setenv("HOME", (root / ("home-" + name)).c_str(), 1);
    setenv("VENDELO_REGISTRY_DIR", (root / ("registry-" + name)).c_str(), 1);
    fs::create_directories(root / ("home-" + name));
    App app(platform::default_services()); // the environment set above
    app.set_executable_path(root / "vendelo");
    installer::InstallOptions options { package.string(), (root / name).string(), false, false, std::nullopt, false };
    installer::InstallEnvironment environment;
    environment.hardware_threads = threads;
    return installer::install_package(app, options, environment);
}

double median(std::vector<double> xs)
{
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

bool bench_case(const fs::path& root, const char* label, Shape shape, uint64_t bytes)
{
    fs::path package = root / "bench.vdpkg";
    Generated generated;
    auto start = std::chrono::steady_clock::now();
    if (auto status = generate(package, shape, bytes, generated); !status.ok()) {
        std::cerr << "generating failed: " << status.error().full_text() << "\n";
        return false;
    }
    const double payload = generated.bytes / 1048576.0;
    std::printf("\n%s: %zu files, %.0f MiB payload, %.0f MiB .vdpkg (zstd 12); generated in %.1f s\n", label, generated.files,
        payload, fs::file_size(package) / 1048576.0, seconds_since(start));
    read_through(package);

    std::vector<double> install_s, one_thread_s, bsdtar_s, cp_s;
    for (int round = 0; round < 3; ++round) {
        for (const char* name : { "installed", "installed-1", "bsdtar", "copied" })
            fs::remove_all(root / name);
        for (const char* name : { "home-installed", "home-installed-1", "registry-installed", "registry-installed-1" })
            fs::remove_all(root / name);
        settle();
        start = std::chrono::steady_clock::now();
        auto installed = install_into(root, package, "installed", std::nullopt);
        install_s.push_back(seconds_since(start));
        settle();
        start = std::chrono::steady_clock::now();
        auto one = install_into(root, package, "installed-1", 1u);
        one_thread_s.push_back(seconds_since(start));
        if (!installed.ok() || !one.ok()) {
            std::cerr << "install failed: " << (installed.ok() ? one : installed).error().full_text() << "\n";
            return false;
        }
        fs::create_directories(root / "bsdtar");
        settle();
        start = std::chrono::steady_clock::now();
        bool tar_ok = run("bsdtar", { "-xf", package.string(), "-C", (root / "bsdtar").string() });
        bsdtar_s.push_back(seconds_since(start));
        settle();
        start = std::chrono::steady_clock::now();
        bool cp_ok = run("cp", { "-r", (root / "installed").string(), (root / "copied").string() });
        cp_s.push_back(seconds_since(start));
        if (!tar_ok || !cp_ok) {
            std::cerr << "bsdtar or cp failed\n";
            return false;
        }
    }
    const double install = median(install_s), one = median(one_thread_s), tar = median(bsdtar_s), cp = median(cp_s);
    std::printf("install_package           %7.2f s  %7.0f MiB/s\n", install, payload / install);
    std::printf("install_package, 1 thread %7.2f s  %7.0f MiB/s\n", one, payload / one);
    std::printf("bsdtar -xf (same .vdpkg)  %7.2f s  %7.0f MiB/s\n", tar, payload / tar);
    std::printf("cp -r of the tree         %7.2f s  %7.0f MiB/s\n", cp, payload / cp);
    char line[200];
    std::snprintf(line, sizeof line, "install, %s: %.2f s against bsdtar -xf of the same package %.2f s, %.2fx (limit < 1x)", label,
        install, tar, install / tar);
    bench::report_target(install < tar, line);
    std::printf("install on one thread / bsdtar -xf = %.2fx (no target: the install also stages, moves and records)\n", one / tar);
    std::snprintf(line, sizeof line, "install, %s: %.2f s against cp -r of the tree %.2f s, %.2fx (limit <= 2x)", label, install,
        cp, install / cp);
    bench::report_target(install <= 2 * cp, line);
    for (const char* name : { "installed", "installed-1", "bsdtar", "copied" })
        fs::remove_all(root / name);
    fs::remove(package);
    return true;
}

int run_bench(const fs::path& root)
{
    for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "LOCALAPPDATA", "APPDATA" })
        unsetenv(name);
    uint64_t mib = 1024;
    if (const char* v = std::getenv("VENDELO_BENCH_INSTALLER_MIB"))
        mib = std::max<uint64_t>(16, std::strtoull(v, nullptr, 10));
    bool ok = bench_case(root, "a few thousand small files and four large ones", Shape::mixed, mib << 20);
    ok = bench_case(root, "many small files", Shape::small_files, (mib << 20) / 4) && ok;
    return ok ? 0 : 1;
}

} // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "vendelo-bench-installer-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path root = pattern;
    int rc = run_bench(root);
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
