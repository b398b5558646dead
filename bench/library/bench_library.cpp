// get_library in two settings, each next to the bare cost of the work it cannot
// avoid: a generated catalog (path patterns, a tenth of them present on disk) with a
// small data.velk, and the built-in catalog with 1,000 to 100,000 stored items (the
// bare cost there: reading data.velk, one stat per install path, writing the JSON).
// The stored items come thin (a logo on one in seven) and rich (icon, logo and object
// art with their transforms on every item, as users' items carry them).
// Prints the ratios and how the time grows with size, each target as one line.
#include "catalog/catalog.h"
#include "catalog/roots.h"
#include "library/item.h"
#include "library/library_file.h"
#include "library/library_load.h"
#include "platform/drive_map.h"
#include "../common/target.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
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

// A fresh temporary tree with the custom folder and its two art folders.
Fixture new_tree()
{
    Fixture f;
    std::string pattern = (fs::temp_directory_path() / "vendelo-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    f.root = pattern;
    f.custom = f.root / "localappdata/Quorvane/Vendelo/custom";
    fs::create_directories(f.custom / "apps");
    fs::create_directories(f.custom / "games");
    return f;
}

// The j-th stored item's fields after its id: a tenth on disk, one in seven with a
// logo, one in fifty with a custom sound.
void fill_stored_item(const Fixture& f, int j, library::Item& item)
{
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
}

// A fresh tree: catalog entries with two patterns each (one in three a wildcard),
// stored items of which a tenth exist, some decorating found titles.
Fixture make_fixture(int entries, int items)
{
    Fixture f = new_tree();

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
        fill_stored_item(f, j, item);
        data.items.push_back(item);
    }
    auto text = library::library_text(data.settings, data.items);
    if (!text.ok())
        std::abort();
    std::ofstream(f.custom / "data.velk") << text.value();
    return f;
}

// Art on the item as the art editor leaves it: a file of each kind in the custom
// folder, each placed by a transform, and the version a Store item records.
void add_rich_art(const Fixture& f, int j, library::Item& item)
{
    fs::path art = f.custom / (item.type == library::ItemType::App ? "apps" : "games");
    item.icon_path = (art / (item.id + "_icon_1.png")).string();
    item.logo_path = (art / (item.id + "_logo_1.png")).string();
    item.object_path = (art / (item.id + "_object_1.png")).string();
    item.icon_transform = library::ImageTransform { 1.0, 0.0, 0.0 };
    item.logo_transform = library::ImageTransform { 1.25, 0.1, -0.2 };
    item.object_transform = library::ImageTransform { 0.8, -0.05, 0.3 };
    item.last_launched = 1719000000000 + j;
    item.version = "1." + std::to_string(j % 40) + "." + std::to_string(j % 7);
}

// A library as a user's grows: the built-in catalog, `items` stored items of every
// source, a tenth of them on disk, some with art (all of them when `rich`), one in
// fifty with a custom sound.
Fixture make_library_fixture(int items, bool rich)
{
    Fixture f = new_tree();
    fs::create_directories(f.root / "c");
    static const char* sources[] = { "", "registry", "steam", "gog", "store" };
    library::LibraryData data;
    data.items.reserve(static_cast<size_t>(items));
    for (int j = 0; j < items; ++j) {
        library::Item item;
        item.id = "item_" + std::to_string(j);
        item.source = sources[j % 5];
        fill_stored_item(f, j, item);
        if (j % 3 == 0)
            item.last_launched = 1719000000000 + j;
        if (j % 11 == 0)
            item.logo_transform = library::ImageTransform { 1.25, 0.1, -0.2 };
        if (rich)
            add_rich_art(f, j, item);
        data.items.push_back(std::move(item));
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
// parent of a wildcard), the path of every stored item and one listing of each
// sound folder.
size_t bare_cost(const Fixture& f, int entries, int items)
{
    size_t found = read_file(f.custom / "catalog.velk").size() + read_file(f.custom / "data.velk").size();
    std::string c = (f.root / "c").string();
    std::string lad = (f.root / "localappdata").string();
    for (const char* sounds : { "games", "apps" }) {
        std::error_code ec;
        for (fs::directory_iterator it(f.custom / sounds, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            found += it->path().filename().native().size();
    }
    for (int i = 0; i < entries; ++i) {
        std::string id = "title" + std::to_string(i);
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
    for (int j = 0; j < items; ++j)
        found += exists((f.root / "programs" / ("p" + std::to_string(j)) / "run.exe").string());
    return found;
}

std::map<std::tuple<int, int, bool>, Fixture>& fixtures()
{
    static std::map<std::tuple<int, int, bool>, Fixture> all;
    return all;
}

// entries 0: the built-in catalog (no catalog.velk); rich: art on every stored item.
const Fixture& fixture(int entries, int items, bool rich = false)
{
    auto& all = fixtures();
    auto key = std::make_tuple(entries, items, rich);
    if (!all.count(key))
        all.emplace(key, entries ? make_fixture(entries, items) : make_library_fixture(items, rich));
    return all.at(key);
}

void load_library(benchmark::State& state, bool rich)
{
    int entries = static_cast<int>(state.range(0)), items = static_cast<int>(state.range(1));
    const Fixture& f = fixture(entries, items, rich);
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

void get_library(benchmark::State& state) { load_library(state, false); }
void get_library_rich(benchmark::State& state) { load_library(state, true); }

void bare(benchmark::State& state)
{
    int entries = static_cast<int>(state.range(0)), items = static_cast<int>(state.range(1));
    const Fixture& f = fixture(entries, items);
    use(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(bare_cost(f, entries, items));
}

// With the built-in catalog: what answering cannot avoid, given the answer. The
// install paths and the loaded library are made before timing; the run reads
// data.velk, stats every install path and writes the answer's JSON.
void bare_library_of(benchmark::State& state, bool rich)
{
    int items = static_cast<int>(state.range(1));
    const Fixture& f = fixture(0, items, rich);
    use(f);
    auto library = library::load_library(f.custom, nullptr);
    if (!library.ok()) {
        state.SkipWithError("load failed");
        return;
    }
    std::vector<std::string> paths;
    for (const auto& item : library.value().items)
        paths.push_back(item.install_path);
    for (auto _ : state) {
        size_t found = read_file(f.custom / "data.velk").size();
        for (const auto& path : paths)
            found += exists(path);
        std::string json = library::serialize_library_data(library.value());
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(json);
    }
}

void bare_library(benchmark::State& state) { bare_library_of(state, false); }
void bare_library_rich(benchmark::State& state) { bare_library_of(state, true); }

BENCHMARK(get_library)->Args({ 5000, 2000 })->Args({ 2500, 1000 })->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(bare)->Args({ 5000, 2000 })->Args({ 2500, 1000 })->MinTime(1.0)->Unit(benchmark::kMillisecond);
// The page asks again after every change, so the warm case is the one that counts: a
// warm-up keeps the first load after making the tree out of the figures.
BENCHMARK(get_library)->Args({ 0, 1000 })->Args({ 0, 10000 })->Args({ 0, 20000 })->Args({ 0, 100000 })->MinWarmUpTime(0.5)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_library)->Args({ 0, 20000 })->MinWarmUpTime(0.5)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(get_library_rich)->Args({ 0, 10000 })->Args({ 0, 20000 })->Args({ 0, 100000 })->MinWarmUpTime(0.5)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_library_rich)->Args({ 0, 20000 })->Args({ 0, 100000 })->MinWarmUpTime(0.5)->MinTime(2.0)->Unit(benchmark::kMillisecond);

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

char buffer[256];
const char* format(const char* pattern, double a, double b, double c)
{
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
    return buffer;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // All trees are made first and flushed, so no run pays for another's writes.
    fixture(5000, 2000);
    fixture(2500, 1000);
    for (int items : { 1000, 10000, 20000, 100000 })
        fixture(0, items);
    for (int items : { 10000, 20000, 100000 })
        fixture(0, items, true);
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
    using vendelo::bench::report_target;
    double full = at("get_library/5000/2000"), half = at("get_library/2500/1000");
    double bare_full = at("bare/5000/2000"), bare_half = at("bare/2500/1000");
    std::printf("\nget_library with 5,000 catalog entries with path patterns, 2,000 stored items, a tenth on disk:\n");
    if (full <= 0 || half <= 0 || bare_full <= 0 || bare_half <= 0) {
        std::printf("  not every benchmark ran (filtered?), no summary\n");
    } else {
        const double ratio = full / bare_full;
        const double growth = full / half;
        report_target(ratio <= 3.0,
            format("get_library with a 5,000-title catalog %.2f ms, bare checks and reads %.2f ms: %.2fx (limit 3x)", full, bare_full, ratio));
        report_target(growth <= 2.5,
            format("get_library at full / half catalog and items: %.2fx (bare %.2fx; limit 2.5x)", growth, bare_full / bare_half, 0));
    }

    double k1 = at("get_library/0/1000"), k10 = at("get_library/0/10000"), k20 = at("get_library/0/20000");
    double k100 = at("get_library/0/100000"), bare20 = at("bare_library/0/20000");
    std::printf("\nget_library with the built-in catalog: 1,000 / 10,000 / 20,000 / 100,000 items %.2f / %.2f / %.2f / %.2f ms\n", k1,
        k10, k20, k100);
    if (k1 <= 0 || k10 <= 0 || k20 <= 0 || k100 <= 0 || bare20 <= 0) {
        std::printf("  not every benchmark ran (filtered?), no summary\n");
    } else {
        report_target(k20 <= 3.0 * bare20,
            format("get_library at 20,000 items %.2f ms, bare read + stats + JSON %.2f ms: %.2fx (limit 3x)", k20, bare20, k20 / bare20));
        report_target(k100 <= 11.0 * k10,
            format("get_library 100,000 / 10,000 items: %.2fx (limit 11x; 10,000 / 1,000: %.2fx)", k100 / k10, k10 / k1, 0));
    }

    double r10 = at("get_library_rich/0/10000"), r20 = at("get_library_rich/0/20000"), r100 = at("get_library_rich/0/100000");
    double bare_r20 = at("bare_library_rich/0/20000"), bare_r100 = at("bare_library_rich/0/100000");
    std::printf("\nget_library with art on every item: 10,000 / 20,000 / 100,000 items %.2f / %.2f / %.2f ms\n", r10, r20, r100);
    if (r10 <= 0 || r20 <= 0 || r100 <= 0 || bare_r20 <= 0 || bare_r100 <= 0) {
        std::printf("  not every benchmark ran (filtered?), no summary\n");
    } else {
        std::printf("  100,000 items against their bare read + stats + JSON %.2f ms: %.2fx\n", bare_r100, r100 / bare_r100);
        report_target(r20 <= 3.0 * bare_r20,
            format("get_library at 20,000 items with art %.2f ms, bare read + stats + JSON %.2f ms: %.2fx (limit 3x)", r20, bare_r20,
                r20 / bare_r20));
        report_target(r100 <= 11.0 * r10, format("get_library 100,000 / 10,000 items with art: %.2fx (limit 11x)", r100 / r10, 0, 0));
    }
    for (auto& [key, f] : fixtures()) {
        std::error_code ec;
        fs::remove_all(f.root, ec);
    }
    benchmark::Shutdown();
    return 0;
}
