// How a benchmark states one target: a line "target held: <what>" or
// "target MISSED: <what>", which scripts/run-benchmarks counts for make bench's
// summary and exit status. Script benchmarks print the same two forms.
#pragma once

#include <cstdio>
#include <string>

namespace vendelo::bench {

inline bool report_target(bool held, const std::string& what)
{
    std::printf("target %s: %s\n", held ? "held" : "MISSED", what.c_str());
    std::fflush(stdout);
    return held;
}

} // namespace vendelo::bench
