// Getting the icon of an executable as a PNG file, over 200 generated PE files and over the
// real ones Debian's Wine ships: our reader as a program run once per file
// (build/bench/bench-icon-to-png) against icoutils (wrestool -x -t14, then icotool -x of
// the 256 image), the same work from the same files started the same way; our reader
// in-process beside them; and a cache hit against the bare stat it rests on. Times are
// wall-clock, since the work happens in child processes. Target (bench/common/target.h):
// ours as a program faster than icoutils on each set of files.
#include "../common/medians.h"
#include "../common/target.h"
#include "icon_fixtures.h"
#include "icons/icon_cache.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <string>
#include <utility>
#include <vector>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace icon_test;

const fs::path wine_dir = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";

// Removed with everything in it when the program ends.
struct WorkDir {
    fs::path path = fs::temp_directory_path() / ("vendelo-bench-icons-" + std::to_string(::getpid()));
    WorkDir() { fs::create_directories(path); }
    ~WorkDir()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& work_dir()
{
    static const WorkDir dir;
    return dir.path;
}

// 200 PE files, each with its own picture in four sizes: three 32-bit DIBs and a 256 PNG.
const std::vector<fs::path>& generated_files()
{
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> out;
        fs::create_directories(work_dir() / "pe");
        for (std::uint32_t i = 0; i < 200; ++i) {
            auto colour = [i](std::uint32_t x, std::uint32_t y) {
                return Rgba { static_cast<std::uint8_t>(x + i), static_cast<std::uint8_t>(y * 3), static_cast<std::uint8_t>(i * 7),
                    static_cast<std::uint8_t>(255 - (x ^ y) % 64) };
            };
            std::vector<IconImage> images;
            for (std::uint32_t side : { 16u, 32u, 48u }) {
                DibSpec spec;
                spec.width = spec.height = side;
                spec.colour = colour;
                images.push_back({ side, side, 32, dib_image(spec) });
            }
            images.push_back({ 256, 256, 32, png_file(256, 256, colour) });
            fs::path file = work_dir() / "pe" / ("app" + std::to_string(i) + ".exe");
            auto pe = pe_with_icon(images, i % 2 == 0);
            std::FILE* f = std::fopen(file.c_str(), "wb");
            std::fwrite(pe.bytes.data(), 1, pe.bytes.size(), f);
            std::fclose(f);
            out.push_back(file);
        }
        return out;
    }();
    return files;
}

// Wine's programs and libraries that carry an icon group.
const std::vector<fs::path>& wine_files()
{
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> out;
        for (const char* name : { "cmd.exe", "hh.exe", "iexplore.exe", "msiexec.exe", "notepad.exe", "regedit.exe",
                 "taskmgr.exe", "winecfg.exe", "winefile.exe", "winemine.exe", "winhlp32.exe",
                 "wordpad.exe", "comctl32.dll", "comdlg32.dll", "shell32.dll", "user32.dll" }) {
            if (fs::exists(wine_dir / name))
                out.push_back(wine_dir / name);
        }
        return out;
    }();
    return files;
}

bool run_quiet(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool have_icoutils() { return run_quiet({ "wrestool", "--version" }) && run_quiet({ "icotool", "--version" }); }

// The helper program beside this one.
std::string icon_to_png()
{
    return (fs::read_symlink("/proc/self/exe").parent_path() / "bench-icon-to-png").string();
}

void ours(benchmark::State& state, const std::vector<fs::path>& files)
{
    if (files.empty())
        return state.SkipWithError("no files (Debian package libwine)");
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const auto& file : files) {
            auto png = vendelo::icons::extract_icon_png(file);
            if (!png)
                return state.SkipWithError(("no icon from " + file.string()).c_str());
            bytes += png->size();
            benchmark::DoNotOptimize(png->data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.size()));
    state.counters["png_bytes_per_icon"] = static_cast<double>(bytes) / static_cast<double>(files.size());
}

void icoutils(benchmark::State& state, const std::vector<fs::path>& files)
{
    if (files.empty())
        return state.SkipWithError("no files (Debian package libwine)");
    if (!have_icoutils())
        return state.SkipWithError("wrestool and icotool not found (Debian package icoutils)");
    std::string ico = (work_dir() / "group.ico").string(), png = (work_dir() / "icon.png").string();
    for (auto _ : state) {
        for (const auto& file : files) {
            if (!run_quiet({ "wrestool", "-x", "-t14", "-o", ico, file.string() }) || !run_quiet({ "icotool", "-x", "-w", "256", "-o", png, ico }))
                return state.SkipWithError(("icoutils failed on " + file.string()).c_str());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.size()));
}

void ours_as_program(benchmark::State& state, const std::vector<fs::path>& files)
{
    if (files.empty())
        return state.SkipWithError("no files (Debian package libwine)");
    std::string helper = icon_to_png(), png = (work_dir() / "ours.png").string();
    for (auto _ : state) {
        for (const auto& file : files) {
            if (!run_quiet({ helper, file.string(), png }))
                return state.SkipWithError(("bench-icon-to-png failed on " + file.string()).c_str());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.size()));
}

void BM_OursGenerated(benchmark::State& state) { ours(state, generated_files()); }
void BM_OursProgramGenerated(benchmark::State& state) { ours_as_program(state, generated_files()); }
void BM_IcoutilsGenerated(benchmark::State& state) { icoutils(state, generated_files()); }
void BM_OursWine(benchmark::State& state) { ours(state, wine_files()); }
void BM_OursProgramWine(benchmark::State& state) { ours_as_program(state, wine_files()); }
void BM_IcoutilsWine(benchmark::State& state) { icoutils(state, wine_files()); }
// The pairs compared are repeated and interleaved (see main), judged by medians.
#define VENDELO_ICON_BENCH(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)
VENDELO_ICON_BENCH(BM_OursGenerated);
VENDELO_ICON_BENCH(BM_OursProgramGenerated);
VENDELO_ICON_BENCH(BM_IcoutilsGenerated);
VENDELO_ICON_BENCH(BM_OursWine);
VENDELO_ICON_BENCH(BM_OursProgramWine);
VENDELO_ICON_BENCH(BM_IcoutilsWine);

// A first request: extract, write the temporary, sync, rename.
void BM_CacheMiss(benchmark::State& state)
{
    const auto& files = generated_files();
    fs::path custom = work_dir() / "custom-miss";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(custom);
        state.ResumeTiming();
        for (std::size_t i = 0; i < files.size(); ++i) {
            auto answer = vendelo::icons::cached_exe_icon(custom, "app" + std::to_string(i), files[i].string());
            if (!answer.ok() || !*answer)
                return state.SkipWithError("cache miss failed");
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.size()));
}
BENCHMARK(BM_CacheMiss)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first generated file's icon, cached once; nothing when that fails.
std::optional<fs::path> cached_icon(const fs::path& custom, const std::string& exe)
{
    auto answer = vendelo::icons::cached_exe_icon(custom, "app", exe);
    return answer.ok() ? *answer : std::nullopt;
}

// A later request: the folder check, the name's hash and one stat.
void BM_CacheHit(benchmark::State& state)
{
    fs::path custom = work_dir() / "custom-hit";
    std::string exe = generated_files()[0].string();
    if (!cached_icon(custom, exe))
        return state.SkipWithError("first request failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(vendelo::icons::cached_exe_icon(custom, "app", exe));
}
BENCHMARK(BM_CacheHit);

void BM_StatOfTheCacheFile(benchmark::State& state)
{
    auto file = cached_icon(work_dir() / "custom-hit", generated_files()[0].string());
    if (!file)
        return state.SkipWithError("first request failed");
    struct stat info {};
    for (auto _ : state)
        benchmark::DoNotOptimize(::stat(file->c_str(), &info));
}
BENCHMARK(BM_StatOfTheCacheFile);


} // namespace

int main(int argc, char** argv)
{
    vendelo::bench::initialize_interleaved(argc, argv);
    vendelo::bench::MedianRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    // A line of its own first: the console reporter ends its table with a colour reset that
    // would otherwise open the first target's line.
    std::printf("\nicon targets\n");
    for (const auto& [set, suffix] : { std::pair { "200 generated PE files", "Generated" }, std::pair { "Wine's programs and libraries", "Wine" } }) {
        double ours = recorder.ms(std::string("BM_OursProgram") + suffix);
        double peer = recorder.ms(std::string("BM_Icoutils") + suffix);
        std::string what = std::string("icon to a PNG file, one program run per file, ") + set;
        if (ours <= 0 || peer <= 0) {
            vendelo::bench::report_target(false, what + ": not measured (filtered, or files or icoutils missing)");
            continue;
        }
        char figures[160];
        std::snprintf(figures, sizeof figures, ": ours %.1f ms against icoutils' %.1f ms (medians), %.2fx (limit < 1x)", ours, peer,
            ours / peer);
        vendelo::bench::report_target(ours < peer, what + figures);
    }
    benchmark::Shutdown();
    return 0;
}
