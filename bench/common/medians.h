// For benchmarks that compare the medians of repeated runs: a reporter that keeps each
// benchmark's median (ms, by function name) beside the usual console output, and the
// arguments that interleave the repetitions at random, so that a busy moment of the
// machine weighs on both sides of a ratio alike.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vendelo::bench {

class MedianRecorder : public benchmark::ConsoleReporter {
public:
    // 0 when the benchmark did not run or failed.
    double ms(const std::string& function_name) const
    {
        auto found = m_ms.find(function_name);
        return found == m_ms.end() ? 0.0 : found->second;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                m_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, double> m_ms;
};

// Initializes the library with random interleaving turned on (a later argument may turn it off).
inline void initialize_interleaved(int argc, char** argv)
{
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}

} // namespace vendelo::bench
