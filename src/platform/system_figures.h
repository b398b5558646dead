// How full the disk holding a path is, and the machine's load, memory and system disk,
// computed over a probe of the machine so that tests give fixed figures and no sleep.
// Neither computation fails: what cannot be read counts as 0.
#pragma once

#include "platform/system_info.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo::platform {

struct SystemProbe {
    std::function<std::optional<CpuTimes>()> cpu_times;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<std::optional<MemoryFigures>()> memory;
    std::function<std::vector<Volume>()> volumes;
    std::function<std::optional<VolumeFigures>(const std::string& host_path)> measure;
    // A native path with its links resolved (where it can be).
    std::function<std::string(const std::string& path)> resolve;
};

// /proc, statvfs and the real clock.
SystemProbe live_system_probe();

struct DiskInfo {
    std::string drive;
    std::uint64_t available = 0;
    std::uint64_t total = 0;
    std::uint64_t used = 0;
};

// Answered when no volume matches the path: 500 GiB free and 500 GiB used of 1 TiB
// (the used figure is not total minus free; the page shows these as they are).
inline constexpr std::uint64_t fallback_disk_available = 536870912000;
inline constexpr std::uint64_t fallback_disk_total = 1099511627776;
inline constexpr std::uint64_t fallback_disk_used = 536870912000;

// `drive_text` is the path's first two characters, upper-cased by the caller. A native
// path ("/...") is measured on the longest mount point that holds it, which is then
// its drive; any other path on the first volume whose mount point begins with the
// drive text.
DiskInfo disk_info(const std::string& path, std::string drive_text, const SystemProbe& probe);

struct SystemStats {
    float cpu_usage = 0.0f;
    std::uint64_t memory_used = 0;
    std::uint64_t memory_total = 0;
    std::uint64_t disk_used = 0;
    std::uint64_t disk_total = 0;
};

// The processor load over 200 ms between two samples, the memory in use, and the
// system disk: the volume of drive C:, else the first volume.
SystemStats system_stats(const SystemProbe& probe);

// The first `count` UTF-8 characters of a text (fewer when it is shorter).
std::string_view leading_characters(std::string_view text, size_t count);

} // namespace vendelo::platform
