// Installing a generated package of about 1 GiB (a few thousand small files and a few
// large ones, Zstandard 12) with install_package, against `bsdtar -xf` of the same
// content as a deflate zip and `cp -r` of the extracted tree. Targets: faster than
// bsdtar, at most twice cp -r. VENDELO_BENCH_INSTALLER_MIB scales the package.
//
// Everything lives in a fresh folder under /tmp, which is removed at the end; HOME, the
// XDG folders and the registry folder point into it, so nothing real is touched.
#include "core/app.h"
#include "installer/install.h"
#include "platform/process.h"
#include "platform/services.h"
#include "zip/writer.h"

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

Status generate(const fs::path& package, const fs::path& plain_zip, uint64_t target_bytes, Generated& out)
{
    auto vdpkg = TRY(zip::Writer::create_file(package));
    auto deflated = TRY(zip::Writer::create_file(plain_zip));
    Content content(42);
    std::vector<uint8_t> data;
    auto add = [&](const std::string& name, size_t size) -> Status {
        content.fill(data, size);
        TRY_STATUS(vdpkg.add_bytes("files/" + name, data, { zip::Method::Zstandard, 12 }));
        TRY_STATUS(deflated.add_bytes(name, data, { zip::Method::Deflate, 6 }));
        out.bytes += size;
        ++out.files;
        return {};
    };
    // A quarter in small files spread over folders, the rest in four large ones.
    uint64_t small_budget = target_bytes / 4;
    uint64_t small_total = 0;
    for (size_t i = 0; small_total < small_budget; ++i) {
        size_t size = 1024 + (i * 7919) % (120 * 1024);
        TRY_STATUS(add("data/d" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".bin", size));
        small_total += size;
    }
    uint64_t large = (target_bytes - small_total) / 4;
    for (int i = 0; i < 4; ++i)
        TRY_STATUS(add("big/pack" + std::to_string(i) + ".dat", static_cast<size_t>(large)));

    std::string manifest = "id bench.package\nname Bench Package\nversion v1\ntype GAME\nexecutable big/pack0.dat\nsize "
        + std::to_string(out.bytes) + "\ngradient\n  - \"#000000\"\n  - \"#ffffff\"\n";
    TRY_STATUS(vdpkg.add_bytes("manifest.velk", std::string_view(manifest), { zip::Method::Zstandard, 12 }));
    TRY_STATUS(vdpkg.finish());
    TRY_STATUS(deflated.finish());
    return {};
}

int bench(const fs::path& root)
{
    for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "LOCALAPPDATA", "APPDATA" })
        unsetenv(name);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("VENDELO_REGISTRY_DIR", (root / "registry").c_str(), 1);
    fs::create_directories(root / "home");

    uint64_t mib = 1024;
    if (const char* v = std::getenv("VENDELO_BENCH_INSTALLER_MIB"))
        mib = std::max<uint64_t>(16, std::strtoull(v, nullptr, 10));
    fs::path package = root / "bench.vdpkg";
    fs::path plain_zip = root / "bench-deflate.zip";
    Generated generated;
    auto start = std::chrono::steady_clock::now();
    if (auto status = generate(package, plain_zip, mib << 20, generated); !status.ok()) {
        std::cerr << "generating failed: " << status.error().full_text() << "\n";
        return 1;
    }
    std::printf("package: %zu files, %.0f MiB payload, %.0f MiB .vdpkg (zstd 12), %.0f MiB zip (deflate 6); generated in %.1f s\n",
        generated.files, generated.bytes / 1048576.0, fs::file_size(package) / 1048576.0,
        fs::file_size(plain_zip) / 1048576.0, seconds_since(start));

    read_through(package);
    read_through(plain_zip);

    App app(platform::default_services()); // the environment set above
    app.set_executable_path(root / "vendelo");
    installer::InstallOptions options { package.string(), (root / "installed").string(), false, false, std::nullopt, false };
    settle();
    start = std::chrono::steady_clock::now();
    auto installed = installer::install_package(app, options);
    double install_s = seconds_since(start);
    if (!installed.ok()) {
        std::cerr << "install failed: " << installed.error().full_text() << "\n";
        return 1;
    }

    fs::create_directories(root / "bsdtar");
    settle();
    start = std::chrono::steady_clock::now();
    bool tar_ok = run("bsdtar", { "-xf", plain_zip.string(), "-C", (root / "bsdtar").string() });
    double bsdtar_s = seconds_since(start);
    fs::remove_all(root / "bsdtar");

    settle();
    start = std::chrono::steady_clock::now();
    bool cp_ok = run("cp", { "-r", (root / "installed").string(), (root / "copied").string() });
    double cp_s = seconds_since(start);
    if (!tar_ok || !cp_ok) {
        std::cerr << "bsdtar or cp failed\n";
        return 1;
    }

    std::printf("install_package  %7.2f s  %7.0f MiB/s\n", install_s, generated.bytes / 1048576.0 / install_s);
    std::printf("bsdtar -xf zip   %7.2f s  %7.0f MiB/s\n", bsdtar_s, generated.bytes / 1048576.0 / bsdtar_s);
    std::printf("cp -r tree       %7.2f s  %7.0f MiB/s\n", cp_s, generated.bytes / 1048576.0 / cp_s);
    std::printf("install / bsdtar = %.2f (target < 1.00: %s)\n", install_s / bsdtar_s, install_s < bsdtar_s ? "met" : "MISSED");
    std::printf("install / cp -r  = %.2f (target <= 2.00: %s)\n", install_s / cp_s, install_s <= 2 * cp_s ? "met" : "MISSED");
    return 0;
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
    int rc = bench(root);
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
