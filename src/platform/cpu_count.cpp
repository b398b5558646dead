/*
 * Counts the CPUs in the calling thread's affinity mask, so a process pinned to 2 of 8 CPUs gets
 * 2.
 */
#include "platform/cpu_count.h"

#include <sched.h>

namespace vendelo::platform {

std::optional<unsigned> available_parallelism()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return std::nullopt;
    int count = CPU_COUNT(&set);
    if (count <= 0)
        return std::nullopt;
    return static_cast<unsigned>(count);
}

} // namespace vendelo::platform
