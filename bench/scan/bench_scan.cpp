// scan_registry's scan over 5,000 uninstall keys in a Wine prefix's registry files
// (HKLM, its WOW6432Node view and HKCU) and 500 Steam app manifests, next to the
// bare cost of reading those files and checking those folders. Prints the ratio
// against the 3x target as one target line (bench/common/target.h).
#include "../common/medians.h"
#include "../common/target.h"
#include "platform/file_query.h"
#include "platform/registry_store.h"
#include "registry/installed_scan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vendelo;

constexpr int uninstall_keys = 5000;
constexpr int manifests = 500;

struct Fixture {
    fs::path root;
    std::vector<std::string> registry_files;
    std::vector<std::string> checked_paths; // install folders and icons, as host paths
    std::string steamapps;
    std::vector<std::string> game_folders;
};

void write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Texts laid out as the files they stand for, one line of the file a line here.
// clang-format off

// One uninstall key as Wine writes it; "\\" is the file's escaped backslash. One
// name in eight carries a character outside ASCII, as Wine escapes it.
std::string wine_key(const std::string& parent, int n)
{
    std::string name = "Program " + std::to_string(n);
    std::string folder = "C:\\\\Programs\\\\" + name;
    return "[" + parent + "\\\\{" + std::to_string(100000 + n) + "-4C1A-9F2B-7E3D5A6B8C9D}] 1700000000\n"
           "#time=1d9a2b3c4d5e6f7\n"
           "\"DisplayIcon\"=\"\\\"" + folder + "\\\\program.exe\\\",0\"\n"
           "\"DisplayName\"=\"" + name + (n % 8 ? " Edition" : " \\xe9dition") + "\"\n"
           "\"DisplayVersion\"=\"1.2." + std::to_string(n) + "\"\n"
           "\"EstimatedSize\"=dword:00001000\n"
           "\"InstallLocation\"=\"" + folder + "\\\\\"\n"
           "\"Publisher\"=\"Publisher " + std::to_string(n % 97) + "\"\n"
           "\"UninstallString\"=\"\\\"" + folder + "\\\\uninstall.exe\\\" /S\"\n"
           "\"Extra\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,00,01,02,03,04,05,\\\n"
           "  06,07,08,09,0a,0b,0c,0d,0e,0f\n\n";
}

std::string manifest(int n)
{
    std::string id = std::to_string(1000 + n);
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + id + "\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"Game " + id +
           "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"Game " + id + "\"\n\t\"LastUpdated\"\t\t\"1700000000\"\n"
           "\t\"SizeOnDisk\"\t\t\"123456789\"\n\t\"buildid\"\t\t\"987654\"\n\t\"InstalledDepots\"\n\t{\n\t\t\"" + id +
           "1\"\n\t\t{\n\t\t\t\"manifest\"\t\t\"1234567890123456789\"\n\t\t\t\"size\"\t\t\"123456789\"\n\t\t}\n\t}\n"
           "\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"english\"\n\t}\n}\n";
}
// clang-format on

Fixture make_fixture()
{
    Fixture f;
    f.root = fs::temp_directory_path() / ("vendelo-bench-scan-" + std::to_string(::getpid()));
    fs::path prefix = f.root / "prefix";
    fs::path c = prefix / "drive_c";
    std::string machine = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
    std::string user = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
                       "[Software\\\\Valve\\\\Steam] 1700000000\n\"SteamPath\"=\"c:/steam\"\n\n";
    for (int n = 0; n < uninstall_keys; ++n) {
        // Three fifths in HKLM, one in its WOW6432Node view, one in HKCU.
        if (n % 5 < 3)
            machine += wine_key("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall", n);
        else if (n % 5 == 3)
            machine += wine_key("Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall", n);
        else
            user += wine_key("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall", n);
        fs::path folder = c / "Programs" / ("Program " + std::to_string(n));
        fs::create_directories(folder);
        if (n % 2)
            write(folder / "program.exe", "MZ");
        f.checked_paths.push_back(folder.string());
        f.checked_paths.push_back((folder / "program.exe").string());
    }
    write(prefix / "system.reg", machine);
    write(prefix / "user.reg", user);
    f.registry_files = { (prefix / "system.reg").string(), (prefix / "user.reg").string() };
    f.steamapps = (c / "steam" / "steamapps").string();
    for (int n = 0; n < manifests; ++n) {
        write(c / "steam/steamapps" / ("appmanifest_" + std::to_string(1000 + n) + ".acf"), manifest(n));
        fs::path folder = c / "steam/steamapps/common" / ("Game " + std::to_string(1000 + n));
        fs::create_directories(folder);
        f.game_folders.push_back(folder.string());
    }
    ::setenv("HOME", (f.root / "home").c_str(), 1);
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    ::setenv("VENDELO_REGISTRY_DIR", (f.root / "registry").c_str(), 1);
    ::setenv("VENDELO_DRIVE_MAP", ("C=" + c.string()).c_str(), 1);
    return f;
}

const Fixture& fixture()
{
    static const Fixture f = make_fixture();
    return f;
}

void scan_registry(benchmark::State& state)
{
    fixture();
    size_t count = 0;
    for (auto _ : state) {
        auto programs = registry::scan_installed_programs(platform::RegistryStore::open_default());
        Json json = registry::serialize_scan_result(programs);
        count = programs.size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["programs"] = static_cast<double>(count);
    if (count != uninstall_keys + manifests)
        state.SkipWithError("the scan did not find every program");
}

void bare(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        size_t seen = 0;
        for (const auto& file : f.registry_files)
            seen += platform::read_whole_file(file).value_or("").size();
        for (const auto& path : f.checked_paths)
            seen += platform::path_exists(path);
        std::error_code ec;
        for (fs::directory_iterator it(f.steamapps, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".acf")
                seen += platform::read_whole_file(it->path().string()).value_or("").size();
        }
        for (const auto& folder : f.game_folders)
            seen += platform::path_exists(folder);
        benchmark::DoNotOptimize(seen);
    }
}

// Repeated and interleaved, compared by medians, so a busy moment of the machine
// weighs on both sides alike.
BENCHMARK(scan_registry)->MinTime(0.5)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(bare)->MinTime(0.5)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char** argv)
{
    vendelo::bench::initialize_interleaved(argc, argv);
    fixture();
    ::sync();
    vendelo::bench::MedianRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    double scan = recorder.ms("scan_registry"), bare_cost = recorder.ms("bare");
    // A line of its own first: the console reporter ends its table with a colour reset that
    // would otherwise open the target's line.
    std::printf("\nscan_registry target\n");
    const std::string what = "scan_registry of 5,000 uninstall keys and 500 Steam manifests against the bare reads";
    if (scan <= 0 || bare_cost <= 0) {
        vendelo::bench::report_target(false, what + ": not every benchmark ran (filtered, or the scan missed programs)");
    } else {
        double ratio = scan / bare_cost;
        char figures[120];
        std::snprintf(figures, sizeof figures, ": %.2f ms against %.2f ms (medians), %.2fx (limit <= 3x)", scan, bare_cost, ratio);
        vendelo::bench::report_target(ratio <= 3.0, what + figures);
    }
    std::error_code ec;
    fs::remove_all(fixture().root, ec);
    benchmark::Shutdown();
    return 0;
}
