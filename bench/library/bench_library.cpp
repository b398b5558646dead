// get_library over a generated catalog (path patterns, a tenth of them present on
// disk) and a generated data.velk, next to the bare cost of the same file-system
// checks and of reading the two files. Prints the ratio against the 3x target and
// how the time grows from half the sizes to the full ones.
#include "catalog/catalog.h"
#include "catalog/roots.h"
#include "library/item.h"
#include "library/library_file.h"
#include "library/library_load.h"
#include "platform/drive_map.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace vendelo;

struct Fixture {
    fs::path root;
    fs::path custom;
    std::string catalog_text;
};

void touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// A fresh tree: catalog entries with two patterns each (one in three a wildcard),
// stored items of which a tenth exist, some decorating found titles.
Fixture make_fixture(int entries, int items)
{
    Fixture f;
    std::string pattern = (fs::temp_directory_path() / "vendelo-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    f.root = pattern;
    f.custom = f.root / "localappdata/Quorvane/Vendelo/custom";
    fs::create_directories(f.custom / "apps");
    fs::create_directories(f.custom / "games");

    std::string& cat = f.catalog_text;
    cat += "games\n";
    for (int i = 0; i < entries; ++i) {
        if (i == entries / 2)
            cat += "apps\n";
        std::string id = "title" + std::to_string(i);
        cat += "  " + id + "\n    name Title Number " + std::to_string(i) + "\n    type " + (i < entries / 2 ? "GAME" : "APP")
            + "\n    gradient\n      - \"#102030\"\n      - \"#405060\"\n    exe\n      - " + id + ".exe\n      - " + id + "-launcher.exe\n    paths\n";
        bool wildcard = i % 3 == 0;
        std::string first = "{pf}/Vendor " + std::to_string(i % 97) + "/" + id + "/bin/" + id + ".exe";
        std::string second = wildcard ? "{localappdata}/" + id + "/app-*/" + id + ".exe" : "{pf86}/" + id + "/" + id + ".exe";
        cat += "      - \"" + first + "\"\n      - \"" + second + "\"\n";
        if (i % 10 == 0) {
            if (wildcard) {
                touch(f.root / "localappdata" / id / "app-1.0" / (id + ".exe"));
                fs::create_directories(f.root / "localappdata" / id / "app-0.9");
            } else {
                touch(f.root / "c/Program Files (x86)" / id / (id + ".exe"));
            }
        }
    }
    std::ofstream(f.custom / "catalog.velk") << cat;

    library::LibraryData data;
    for (int j = 0; j < items; ++j) {
        library::Item item;
        if (j % 20 == 0) {
            // decorates a found catalog title
            item.id = "title" + std::to_string((j / 20 * 10) % entries);
            item.source = "catalog";
            item.hidden = true;
        } else {
            item.id = "item_" + std::to_string(j);
            item.source = j % 2 ? "registry" : "";
        }
        item.name = "Stored Program " + std::to_string(j);
        item.type = j % 2 ? library::ItemType::App : library::ItemType::Game;
        item.gradient = { "#aabbcc", "#ddeeff" };
        fs::path path = f.root / "programs" / ("p" + std::to_string(j)) / "run.exe";
        if (j % 10 == 1)
            touch(path);
        item.install_path = path.string();
        item.added_at = 1718000000000 + j;
        if (j % 7 == 0)
            item.logo_path = (f.custom / "games" / (item.id + "_logo_1.png")).string();
        if (j % 50 == 0)
            touch(f.custom / (j % 2 ? "apps" : "games") / (item.id + ".ogg"));
        data.items.push_back(item);
    }
    auto text = library::library_text(data.settings, data.items);
    if (!text.ok())
        std::abort();
    std::ofstream(f.custom / "data.velk") << text.value();
    return f;
}

void use(const Fixture& f)
{
    ::setenv("LOCALAPPDATA", (f.root / "localappdata").c_str(), 1);
    ::setenv("APPDATA", (f.root / "appdata").c_str(), 1);
    ::setenv("HOME", (f.root / "home").c_str(), 1);
    ::setenv("VENDELO_REGISTRY_DIR", (f.root / "registry").c_str(), 1);
    ::setenv("VENDELO_DRIVE_MAP", ("C=" + (f.root / "c").string()).c_str(), 1);
    ::unsetenv("PROGRAMFILES");
    ::unsetenv("PROGRAMFILES(X86)");
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file-system work a load cannot avoid, done with no parsing and no merging:
// reading both files, testing the patterns of every entry in order (listing the
// parent of a wildcard), the path of every stored item and the sound candidates.
size_t bare_cost(const Fixture& f, int entries, int items)
{
    size_t found = read_file(f.custom / "catalog.velk").size() + read_file(f.custom / "data.velk").size();
    std::string c = (f.root / "c").string();
    std::string lad = (f.root / "localappdata").string();
    for (int i = 0; i < entries; ++i) {
        std::string id = "title" + std::to_string(i);
        if (i % 10 == 0) {
            // a found title: loading looks for its sound too
            std::string sound = (f.custom / (i < entries / 2 ? "games" : "apps") / id).string();
            for (const char* ext : { ".mp3", ".wav", ".ogg", ".m4a" })
                found += exists(sound + ext);
        }
        if (exists(c + "/Program Files/Vendor " + std::to_string(i % 97) + "/" + id + "/bin/" + id + ".exe"))
            continue;
        if (i % 3 == 0) {
            std::error_code ec;
            for (fs::directory_iterator it(lad + "/" + id, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
                std::string name = it->path().filename().string();
                if (name.rfind("app-", 0) == 0 && exists(lad + "/" + id + "/" + name + "/" + id + ".exe")) {
                    ++found;
                    break;
                }
            }
        } else {
            found += exists(c + "/Program Files (x86)/" + id + "/" + id + ".exe");
        }
    }
    for (int j = 0; j < items; ++j) {
        found += exists((f.root / "programs" / ("p" + std::to_string(j)) / "run.exe").string());
        std::string base = (f.custom / (j % 2 ? "apps" : "games") / ("item_" + std::to_string(j))).string();
        for (const char* ext : { ".mp3", ".wav", ".ogg", ".m4a" }) {
            if (exists(base + ext)) {
                ++found;
                break;
            }
        }
    }
    return found;
}

std::map<std::pair<int, int>, Fixture>& fixtures()
{
    static std::map<std::pair<int, int>, Fixture> all;
    return all;
}

const Fixture& fixture(int entries, int items)
{
    auto& all = fixtures();
    auto key = std::make_pair(entries, items);
    if (!all.count(key))
        all.emplace(key, make_fixture(entries, items));
    return all.at(key);
}

void get_library(benchmark::State& state)
{
    int entries = static_cast<int>(state.range(0)), items = static_cast<int>(state.range(1));
    const Fixture& f = fixture(entries, items);
    use(f);
    size_t count = 0;
    for (auto _ : state) {
        auto library = library::load_library(f.custom, nullptr);
        if (!library.ok())
            state.SkipWithError("load failed");
        std::string json = library::serialize_library_data(library.value());
        count = library.value().items.size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["items"] = static_cast<double>(count);
}

void bare(benchmark::State& state)
{
    int entries = static_cast<int>(state.range(0)), items = static_cast<int>(state.range(1));
    const Fixture& f = fixture(entries, items);
    use(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(bare_cost(f, entries, items));
}

BENCHMARK(get_library)->Args({ 5000, 2000 })->Args({ 2500, 1000 })->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(bare)->Args({ 5000, 2000 })->Args({ 2500, 1000 })->MinTime(1.0)->Unit(benchmark::kMillisecond);

class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                ms[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

const char* verdict(bool holds) { return holds ? "holds" : "MISSED"; }

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // All trees are made first and flushed, so no run pays for another's writes.
    fixture(5000, 2000);
    fixture(2500, 1000);
    ::sync();
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    // Names carry suffixes such as "/min_time:1.000"; match on the start.
    auto at = [&](const std::string& name) {
        for (const auto& [key, value] : recorder.ms) {
            if (key.rfind(name, 0) == 0 && (key.size() == name.size() || key[name.size()] == '/'))
                return value;
        }
        return 0.0;
    };
    double full = at("get_library/5000/2000"), half = at("get_library/2500/1000");
    double bare_full = at("bare/5000/2000"), bare_half = at("bare/2500/1000");
    std::printf("\nget_library targets (5,000 catalog entries with path patterns, 2,000 stored items, a tenth on disk)\n");
    if (full <= 0 || half <= 0 || bare_full <= 0 || bare_half <= 0) {
        std::printf("  not every benchmark ran (filtered?), no summary\n");
    } else {
        const double ratio = full / bare_full;
        const double growth = full / half;
        std::printf("  get_library %.2f ms; bare file-system checks and reads %.2f ms\n", full, bare_full);
        std::printf("  get_library / bare cost:           %.2f (<= 3)   %s\n", ratio, verdict(ratio <= 3.0));
        std::printf("  full / half sizes:                 %.2f (about 2 when linear; bare: %.2f)  %s\n", growth, bare_full / bare_half,
            verdict(growth <= 2.5));
    }
    for (auto& [key, f] : fixtures()) {
        std::error_code ec;
        fs::remove_all(f.root, ec);
    }
    benchmark::Shutdown();
    return 0;
}
