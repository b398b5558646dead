// Figures of this machine from /proc and statvfs: processor time, physical memory,
// mounted volumes and their sizes. The parsers are pure functions over the files'
// texts, so they are tested on fixed samples; the readers only fetch the texts.
#pragma once

#include "platform/drive_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo::platform {

// Processor time of all processors together, in clock ticks since boot.
struct CpuTimes {
    std::uint64_t total = 0; // busy and idle
    std::uint64_t idle = 0;  // idle and waiting for I/O
};

// The "cpu" line of /proc/stat. Guest time is already part of user time and is not
// counted again. Nothing when the line is missing or has fewer than four numbers.
std::optional<CpuTimes> parse_cpu_times(std::string_view proc_stat);

// Load between two samples in percent, 0 to 100; 0 when no time passed or the
// counters went backwards.
float cpu_usage_between(const CpuTimes& first, const CpuTimes& second);

struct MemoryFigures {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};

// MemTotal and MemAvailable of /proc/meminfo in bytes; MemFree stands in for an
// absent MemAvailable. Nothing without MemTotal.
std::optional<MemoryFigures> parse_meminfo(std::string_view meminfo);

struct MountEntry {
    std::string mount_point; // escapes ("\040") decoded
    std::string fs_type;
};

// The lines of /proc/self/mountinfo in their order; malformed lines are skipped.
std::vector<MountEntry> parse_mountinfo(std::string_view mountinfo);

// A volume as the statistics see it: the text paths are matched against ("C:\" for a
// mapped drive, the mount point otherwise) and the host folder that is measured.
struct Volume {
    std::string mount_point;
    std::string host_path;
};

// Mapped drives first ("C:\", "D:\" ... in letter order), then the mounts that hold
// files: the root file system, then the others in mount-table order, without kernel
// pseudo file systems, and only the topmost of several mounts on one point.
std::vector<Volume> volume_list(const DriveMap& drives, const std::vector<MountEntry>& mounts);

struct VolumeFigures {
    std::uint64_t total = 0;
    std::uint64_t free = 0; // all free blocks, not only those an unprivileged user may fill
};

// statvfs of a folder; nothing when it fails.
std::optional<VolumeFigures> measure_volume(const std::string& host_path);

// The live readers.
std::optional<CpuTimes> read_cpu_times();
std::optional<MemoryFigures> read_memory();
// The current drive map's existing drives, then the mounts of /proc/self/mountinfo.
std::vector<Volume> current_volumes();

} // namespace vendelo::platform
