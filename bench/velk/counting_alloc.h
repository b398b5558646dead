// Heap accounting for the benchmark program: global operator new/delete count live bytes while
// counting is on, so the peak of one call can be measured.
#pragma once

#include <cstddef>

namespace bench {

void start_counting();
// Highest live heap bytes since start_counting, relative to the start.
std::size_t stop_counting();

} // namespace bench
