// Zip module throughput: compression per method and level as the system uses
// them, and extraction of a many-file package by 1 to 8 threads sharing one
// Reader (the installer's parallel extraction).
#include "zip/reader.h"
#include "zip/writer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Half text-like, half random: roughly what game folders hold.
Bytes sample(std::size_t size, std::uint32_t seed)
{
    // A fixed seed gives the same bytes in each run, so results can be compared. Only even
    // positions draw from the generator; odd ones index the string with an odd number and so yield
    // just b, d, f and h.
    std::mt19937 generator(seed);
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = i % 2 ? static_cast<std::uint8_t>("abcdefgh"[i % 8]) : static_cast<std::uint8_t>(generator());
    return out;
}

void write_archive(benchmark::State& state, vendelo::zip::EntryOptions options)
{
    // Made before the loop, so the timing covers only the writer, which works in memory and leaves
    // the disk out.
    auto content = sample(static_cast<std::size_t>(state.range(0)), 1);
    for (auto _ : state) {
        auto writer = vendelo::zip::Writer::in_memory();
        // finish() is not called when adding the entry failed. SkipWithError marks the run as
        // failed but does not leave the function.
        if (!writer.add_bytes("data.bin", content, options).ok() || !writer.finish().ok())
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(writer.take_bytes());
    }
    // Counts the bytes before compression, so methods with different ratios can be compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_WriteZstandard12(benchmark::State& state) { write_archive(state, { vendelo::zip::Method::Zstandard, 12 }); }
void BM_WriteDeflate6(benchmark::State& state) { write_archive(state, { vendelo::zip::Method::Deflate, 6 }); }
BENCHMARK(BM_WriteZstandard12)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDeflate6)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// A package of many small files: per-entry set-up cost dominates here.
void BM_WriteManySmallZstandard12(benchmark::State& state)
{
    auto content = sample(4 << 10, 2);
    for (auto _ : state) {
        auto writer = vendelo::zip::Writer::in_memory();
        for (int i = 0; i < 500; ++i) {
            if (!writer.add_bytes("files/f" + std::to_string(i), content, { vendelo::zip::Method::Zstandard, 12 }).ok())
                state.SkipWithError("write failed");
        }
        (void)writer.finish();
        benchmark::DoNotOptimize(writer.take_bytes());
    }
    // Reported as entries per second, since the cost per entry is the point here.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 500);
}
BENCHMARK(BM_WriteManySmallZstandard12)->Unit(benchmark::kMillisecond);

// One file per run, removed by main when the run ends.
std::filesystem::path package_file()
{
    // The process id keeps two runs at the same time apart. main calls this function, not
    // package_path(), which would build the package just to delete it.
    return std::filesystem::temp_directory_path() / ("vendelo-bench-zip-" + std::to_string(::getpid()) + ".zip");
}

// 2,000 entries of 32 KiB, Zstandard 12, on disk.
const std::filesystem::path& package_path()
{
    // The lambda runs once, on the first call, and all thread counts then read the same file. Each
    // entry is seeded with its index, so the contents differ.
    static const std::filesystem::path path = [] {
        auto p = package_file();
        auto writer = vendelo::zip::Writer::create_file(p);
        for (int i = 0; i < 2000; ++i)
            (void)writer->add_bytes("files/f" + std::to_string(i), sample(32 << 10, static_cast<std::uint32_t>(i)),
                { vendelo::zip::Method::Zstandard, 12 });
        (void)writer->finish();
        return p;
    }();
    return path;
}

void BM_ExtractPackage(benchmark::State& state)
{
    // Opened before the loop, so neither building the package nor opening it is timed.
    auto reader = vendelo::zip::Reader::open_file(package_path());
    if (!reader.ok()) {
        state.SkipWithError(reader.error().message().c_str());
        return;
    }
    auto threads = static_cast<int>(state.range(0));
    std::uint64_t total = 0;
    for (auto _ : state) {
        // Both counters start anew in each pass; a kept `next` would leave later passes with
        // nothing to extract.
        std::atomic<std::size_t> next { 0 };
        std::atomic<std::uint64_t> bytes { 0 };
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                // fetch_add hands each index to one worker only, and quick workers simply take
                // more. Each worker stops at its first index past the end, so with 2,000 entries
                // and 8 threads `next` ends at 2008.
                for (std::size_t i; (i = next.fetch_add(1)) < reader->entry_count();) {
                    (void)reader->extract(i, [&](std::span<const std::uint8_t> chunk) -> vendelo::Status {
                        // Relaxed order is enough: the sum is read only after the joins, which
                        // make all additions visible.
                        bytes.fetch_add(chunk.size(), std::memory_order_relaxed);
                        return {};
                    });
                }
            });
        }
        for (auto& worker : workers)
            worker.join();
        total += bytes.load();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
// Real time, because the work happens on other threads and the CPU time of the benchmark's own
// thread would miss it.
BENCHMARK(BM_ExtractPackage)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // With an error code this does not throw, so a run whose filter left the package unbuilt still
    // ends normally.
    std::filesystem::remove(package_file(), ec);
    return 0;
}
