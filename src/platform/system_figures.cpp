/*
 * Figures are computed from the callables of a SystemProbe, which live_system_probe fills with the
 * real readers. disk_info picks a volume from the probe's list, by native path or by drive text,
 * and then measures its host_path; system_stats samples the processor, reads memory and measures
 * one disk in the same way. A volume that cannot be measured gives zeros, while a path that
 * matches no volume gives the fallback constants. No state is kept between calls.
 */
#include "platform/system_figures.h"

#include "util/text.h"

#include <filesystem>
#include <iostream>
#include <thread>

namespace vendelo::platform {

namespace {

// Whole components only: "/home" holds "/home/x" but not "/homework".
bool mount_holds(std::string_view mount_point, std::string_view path)
{
    if (mount_point == "/")
        return !path.empty() && path[0] == '/';
    // Dropping the slash lets "/mnt/" hold "/mnt" itself as well as "/mnt/x".
    if (!mount_point.empty() && mount_point.back() == '/')
        mount_point.remove_suffix(1);
    return path.substr(0, mount_point.size()) == mount_point
        && (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

const Volume* native_volume(const std::string& path, const std::vector<Volume>& volumes)
{
    const Volume* best = nullptr;
    for (const auto& volume : volumes) {
        // With "/" and "/home" both holding "/home/x", length 5 beats 1, so the deeper mount wins;
        // of equal lengths the first stays.
        if (mount_holds(volume.mount_point, path) && (!best || volume.mount_point.size() > best->mount_point.size()))
            best = &volume;
    }
    return best;
}

const Volume* volume_starting_with(std::string_view prefix, const std::vector<Volume>& volumes)
{
    for (const auto& volume : volumes) {
        // Only the mount point is upper-cased here, so `prefix` must come in upper case.
        if (text::to_ascii_upper(volume.mount_point).starts_with(prefix))
            return &volume;
    }
    return nullptr;
}

std::uint64_t saturating_difference(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

VolumeFigures figures_of(const Volume& volume, const SystemProbe& probe)
{
    if (auto figures = probe.measure(volume.host_path))
        return *figures;
    std::cerr << "cannot measure the volume at " << volume.host_path << "\n";
    return {};
}

} // namespace

std::string_view leading_characters(std::string_view text, size_t count)
{
    size_t end = 0;
    for (size_t taken = 0; taken < count && end < text.size(); ++taken) {
        ++end;
        // Bytes of the form 10xxxxxx continue a character, so valid UTF-8 is not cut inside one:
        // the first character of "éa" takes 2 bytes.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(0, end);
}

SystemProbe live_system_probe()
{
    SystemProbe probe;
    probe.cpu_times = read_cpu_times;
    probe.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    probe.memory = read_memory;
    probe.volumes = current_volumes;
    probe.measure = measure_volume;
    probe.resolve = [](const std::string& path) {
        std::error_code ec;
        auto resolved = std::filesystem::weakly_canonical(path, ec);
        // When the file system reports an error, the path is tidied by its text alone.
        return ec ? std::filesystem::path(path).lexically_normal().string() : resolved.string();
    };
    return probe;
}

DiskInfo disk_info(const std::string& path, std::string drive_text, const SystemProbe& probe)
{
    auto volumes = probe.volumes();
    const Volume* chosen = nullptr;
    if (!path.empty() && path[0] == '/') {
        // Links are resolved before matching, so a linked path is measured on the volume its
        // target lies on.
        chosen = native_volume(probe.resolve(path), volumes);
        if (chosen)
            drive_text = chosen->mount_point;
    } else {
        chosen = volume_starting_with(drive_text, volumes);
    }
    if (!chosen)
        return { std::move(drive_text), fallback_disk_available, fallback_disk_total, fallback_disk_used };
    auto figures = figures_of(*chosen, probe);
    return { std::move(drive_text), figures.free, figures.total, saturating_difference(figures.total, figures.free) };
}

SystemStats system_stats(const SystemProbe& probe)
{
    SystemStats stats;
    auto first = probe.cpu_times();
    // The counters are totals since boot, so a load needs two samples with time between them.
    probe.sleep(std::chrono::milliseconds(200));
    auto second = probe.cpu_times();
    if (first && second)
        stats.cpu_usage = cpu_usage_between(*first, *second);

    if (auto memory = probe.memory()) {
        stats.memory_total = memory->total;
        stats.memory_used = saturating_difference(memory->total, memory->available);
    }

    auto volumes = probe.volumes();
    const Volume* system_disk = volume_starting_with("C:", volumes);
    if (!system_disk && !volumes.empty())
        system_disk = &volumes.front();
    if (system_disk) {
        auto figures = figures_of(*system_disk, probe);
        stats.disk_total = figures.total;
        stats.disk_used = saturating_difference(figures.total, figures.free);
    }
    return stats;
}

} // namespace vendelo::platform
