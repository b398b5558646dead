// Throughput of the velk reader on catalog-like and list/block-heavy texts, next to a bare line
// count of the same bytes and a JSON parse of the same content, plus linearity and peak memory.
// Prints the ratios and one target line each (bench/common/target.h).
#include "../common/target.h"
#include "counting_alloc.h"
#include "inputs.h"

#include "velk/velk.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t mib = 1024 * 1024;

struct Input {
    std::string velk;
    std::string json;
};

// Builds a text and its JSON twin on the first request for a kind and size, then returns the
// stored pair. Map nodes do not move when others are added, so the references handed out stay
// valid until exit. A kind other than "catalog" gives the lists text.
const Input& input(const std::string& kind, std::size_t bytes)
{
    static std::map<std::pair<std::string, std::size_t>, Input> cache;
    auto key = std::make_pair(kind, bytes);
    auto found = cache.find(key);
    if (found == cache.end()) {
        Input made;
        made.velk = kind == "catalog" ? bench::catalog_text(bytes) : bench::lists_and_blocks_text(bytes);
        made.json = bench::as_json(made.velk);
        found = cache.emplace(key, std::move(made)).first;
    }
    return found->second;
}

std::size_t count_lines(const std::string& text)
{
    // Starts at 1, so the part after the last newline counts as a line too: "a\nb\n" gives 3. When
    // that part is empty, memchr gets length 0 and returns null, which ends the loop.
    std::size_t lines = 1;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p)))) {
        ++lines;
        ++p;
    }
    return lines;
}

// A shared machine makes single runs noisy: five repetitions, judged by their fastest.
void repeated(benchmark::internal::Benchmark* b)
{
    // The name "min" is what Recorder::ReportRuns looks for; the two must stay the same.
    b->Repetitions(5)->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

// Names have the form "velk_parse/catalog/16M". main looks the times up by these exact strings, so
// a change here needs the same change there.
void register_all()
{
    for (const char* kind : { "catalog", "lists" }) {
        for (std::size_t size : { 16 * mib, 1 * mib }) {
            const std::string suffix = std::string(kind) + "/" + std::to_string(size / mib) + "M";
            // The lambda runs after this function has returned, so it captures by value; `kind`
            // points to a string literal, which lives as long as the program.
            benchmark::RegisterBenchmark(("velk_parse/" + suffix).c_str(), [kind, size](benchmark::State& state) {
                // Fetched before the timed loop, so generating the text on first use is not
                // measured.
                const std::string& text = input(kind, size).velk;
                for (auto _ : state) {
                    // The tree is destroyed at the end of each pass, so the time covers freeing it
                    // as well as building it.
                    auto root = velk::parse(text);
                    benchmark::DoNotOptimize(root);
                }
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
            })->Unit(benchmark::kMillisecond)
                ->Apply(repeated);
            // The 1 MiB size serves only the linearity ratio, which needs no scan or JSON time.
            if (size != 16 * mib)
                continue;
            benchmark::RegisterBenchmark(("line_scan/" + suffix).c_str(), [kind, size](benchmark::State& state) {
                const std::string& text = input(kind, size).velk;
                for (auto _ : state)
                    benchmark::DoNotOptimize(count_lines(text));
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
            })->Unit(benchmark::kMillisecond)
                ->Apply(repeated);
            benchmark::RegisterBenchmark(("json_parse/" + suffix).c_str(), [kind, size](benchmark::State& state) {
                const std::string& json = input(kind, size).json;
                for (auto _ : state) {
                    auto tree = nlohmann::json::parse(json);
                    benchmark::DoNotOptimize(tree);
                }
                // This rate is over the JSON bytes, whose number differs from the velk bytes. That
                // is why main compares the times of the two parsers and not their rates.
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
            })->Unit(benchmark::kMillisecond)
                ->Apply(repeated);
        }
    }
}

// Keeps each benchmark's fastest time per iteration (ms) for the summary.
class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            // With repetitions the reporter also gets the single runs and other statistics; only
            // the fastest-time aggregate may reach the map.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "min")
                continue;
            std::string name = run.run_name.str();
            // Turns "velk_parse/catalog/16M/repeats:5" into "velk_parse/catalog/16M". Without the
            // suffix, find gives npos and the name stays whole.
            name = name.substr(0, name.find("/repeats:"));
            // The value comes in the benchmark's own unit; it is milliseconds because register_all
            // sets kMillisecond on each one.
            ms[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

std::size_t peak_of_parse(const std::string& text)
{
    // The reader keeps arena memory from earlier reads for later ones; hand it back first, so
    // that the count holds every byte this read needs.
    velk::detail::release_spare_storage();
    // Counting must start after the release above: freeing 8 MiB of spare memory while counting
    // would put the live total at -8 MiB and hide that much of the peak.
    bench::start_counting();
    {
        auto root = velk::parse(text);
        benchmark::DoNotOptimize(root);
    }
    // The result is the highest level reached, so destroying the tree before this call does not
    // lower it.
    return bench::stop_counting();
}

std::size_t peak_of_json(const std::string& json)
{
    bench::start_counting();
    {
        auto tree = nlohmann::json::parse(json);
        benchmark::DoNotOptimize(tree);
    }
    return bench::stop_counting();
}

} // namespace

int main(int argc, char** argv)
{
    register_all();
    // The repetitions of all benchmarks run in a random order unless told otherwise, so that
    // the times each ratio compares are taken over the same stretch of the machine's load, not
    // minutes apart.
    std::vector<char*> args(argv, argv + argc);
    // A named string, since `args` keeps a pointer into it that must stay valid while the
    // arguments are read.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char* arg) {
            // 38 is the length of the flag without its value, so a caller's "=false" is found too
            // and is left in force.
            return std::strncmp(arg, "--benchmark_enable_random_interleaving", 38) == 0;
        }))
        args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);

    std::printf("\nvelk reader targets\n");
    for (const char* kind : { "catalog", "lists" }) {
        const std::string k = kind;
        // Gives 0.0 for a benchmark that did not run; the check below catches that before it is
        // used as a divisor.
        auto at = [&](const std::string& name) {
            auto found = recorder.ms.find(name);
            return found == recorder.ms.end() ? 0.0 : found->second;
        };
        const double velk16 = at("velk_parse/" + k + "/16M");
        const double velk1 = at("velk_parse/" + k + "/1M");
        const double scan = at("line_scan/" + k + "/16M");
        const double json = at("json_parse/" + k + "/16M");
        if (velk16 <= 0 || velk1 <= 0 || scan <= 0 || json <= 0) {
            vendelo::bench::report_target(false, "velk " + k + ": not every benchmark ran (filtered?), nothing to compare");
            continue;
        }
        const Input& in = input(kind, 16 * mib);
        const double mb = static_cast<double>(in.velk.size()) / 1e6;
        // Above 1 means velk is faster: 200 ms for JSON against 100 ms for velk gives 2.
        const double vs_json = json / velk16;
        const double vs_scan = velk16 / scan;
        // The text is 16 times as large, so a perfectly linear reader gives about 16; the limit of
        // 18 leaves an eighth for noise and cache effects.
        const double linear = velk16 / velk1;
        const std::size_t peak = peak_of_parse(in.velk);
        const double memory = static_cast<double>(peak) / static_cast<double>(in.velk.size());
        // Divided by the velk size, not the JSON size, so that both memory figures share one base.
        const double json_memory = static_cast<double>(peak_of_json(in.json)) / static_cast<double>(in.velk.size());
        std::printf("  %s, %.1f MB of velk (%.1f MB as JSON), %zu lines\n", kind, mb, in.json.size() / 1e6, count_lines(in.velk));
        std::printf("    velk parse %.1f ms = %.0f MB/s; line scan %.2f ms; JSON parse %.1f ms; JSON parse peak heap %.2f x input\n",
            velk16, mb / (velk16 / 1e3), scan, json, json_memory);
        char line[200];
        std::snprintf(line, sizeof line, "velk %s: parse faster than the JSON parse, JSON/velk = %.2f (limit > 1)", kind, vs_json);
        vendelo::bench::report_target(vs_json > 1.0, line);
        std::snprintf(line, sizeof line, "velk %s: parse within 10x of a line scan, velk/scan = %.2f (limit <= 10)", kind, vs_scan);
        vendelo::bench::report_target(vs_scan <= 10.0, line);
        std::snprintf(line, sizeof line, "velk %s: 16 MiB against 1 MiB parse time = %.2f (limit <= 18)", kind, linear);
        vendelo::bench::report_target(linear <= 18.0, line);
        std::snprintf(line, sizeof line, "velk %s: peak heap of one parse = %.2f x input (limit <= 6)", kind, memory);
        vendelo::bench::report_target(memory <= 6.0, line);
    }
    benchmark::Shutdown();
    return 0;
}
