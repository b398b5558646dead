/*
 * Text from /proc passes through small splitters into parsers that return plain figures or
 * nothing, and the readers at the end feed them the live files. Processor load needs two parsed
 * samples, whose difference cpu_usage_between turns into percent. For volumes, current_volumes
 * drops mapped drives without a folder, parses the mount table and hands both to volume_list,
 * whose order matters to callers that take the first match; measure_volume then sizes one volume
 * by its host_path. No result is cached here.
 */
#include "platform/system_info.h"

#include "platform/file_query.h"
#include "util/text.h"

#include <algorithm>
#include <array>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace vendelo::platform {

namespace {

// Splits at runs of blanks.
std::vector<std::string_view> fields_of(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// Calls `visit` with each line (without its newline) until it returns false.
template<typename Visit>
void each_line(std::string_view text, Visit visit)
{
    // A newline at the very end adds no empty line after it, but empty lines in between are
    // visited.
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!visit(line))
            return;
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

// mountinfo writes space, tab, newline and backslash as three octal digits.
std::string unescape_octal(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // All three digits must lie within the text; "\040" gives 0*64 + 4*8 + 0 = 32, a space.
        if (text[i] == '\\' && i + 3 < text.size()) {
            auto octal = [](char c) { return c >= '0' && c <= '7'; };
            if (octal(text[i + 1]) && octal(text[i + 2]) && octal(text[i + 3])) {
                int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
                // Three digits can reach "\777", which is 511 and fits no byte, so such text is
                // copied as it stands.
                if (value < 256) {
                    out += static_cast<char>(value);
                    i += 3;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

// Kernel file systems that hold no user files; measuring them gives nothing useful,
// and autofs would be mounted by the measuring.
bool is_pseudo_file_system(std::string_view type)
{
    static constexpr std::array<std::string_view, 22> pseudo = {
        "autofs",
        "binfmt_misc",
        "bpf",
        "cgroup",
        "cgroup2",
        "configfs",
        "debugfs",
        "devpts",
        "devtmpfs",
        "efivarfs",
        "fusectl",
        "hugetlbfs",
        "mqueue",
        "nsfs",
        "proc",
        "pstore",
        "ramfs",
        "rpc_pipefs",
        "securityfs",
        "selinuxfs",
        "sysfs",
        "tracefs",
    };
    return std::find(pseudo.begin(), pseudo.end(), type) != pseudo.end();
}

bool is_folder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::optional<CpuTimes> parse_cpu_times(std::string_view proc_stat)
{
    std::optional<CpuTimes> found;
    each_line(proc_stat, [&](std::string_view line) {
        auto fields = fields_of(line);
        // The match is exact, so the lines of single processors, such as "cpu0", are passed over.
        if (fields.empty() || fields[0] != "cpu")
            return true;
        // user nice system idle iowait irq softirq steal guest guest_nice
        std::array<std::uint64_t, 8> values {};
        // Eight values stop just before the guest fields; a shorter line leaves the missing ones
        // at 0.
        size_t count = std::min<size_t>(fields.size() - 1, values.size());
        for (size_t i = 0; i < count; ++i) {
            auto value = text::decimal_number(fields[i + 1]);
            // A broken number ends the search with nothing found, rather than giving a sum that
            // lacks it.
            if (!value)
                return false;
            values[i] = *value;
        }
        if (count < 4)
            return false;
        CpuTimes times;
        for (auto value : values)
            times.total += value;
        times.idle = values[3] + values[4];
        found = times;
        return false;
    });
    return found;
}

float cpu_usage_between(const CpuTimes& first, const CpuTimes& second)
{
    // These checks come before the unsigned subtractions, which would wrap to huge values if a
    // counter had gone back.
    if (second.total <= first.total || second.idle < first.idle)
        return 0.0f;
    std::uint64_t total = second.total - first.total;
    std::uint64_t idle = second.idle - first.idle;
    if (idle >= total)
        return 0.0f;
    // From total 1000 and idle 800 to total 1200 and idle 950, 50 of 200 ticks were busy, which is
    // 25 percent.
    double usage = 100.0 * static_cast<double>(total - idle) / static_cast<double>(total);
    return static_cast<float>(std::clamp(usage, 0.0, 100.0));
}

std::optional<MemoryFigures> parse_meminfo(std::string_view meminfo)
{
    std::optional<std::uint64_t> total, available, free;
    each_line(meminfo, [&](std::string_view line) {
        auto fields = fields_of(line);
        if (fields.size() < 2)
            return true;
        auto value = text::decimal_number(fields[1]);
        if (!value)
            return true;
        // The file's "kB" means 1024 bytes, so "MemTotal: 2048 kB" gives 2097152.
        std::uint64_t unit = fields.size() >= 3 && fields[2] == "kB" ? 1024 : 1;
        if (fields[0] == "MemTotal:")
            total = *value * unit;
        else if (fields[0] == "MemAvailable:")
            available = *value * unit;
        else if (fields[0] == "MemFree:")
            free = *value * unit;
        return true;
    });
    if (!total)
        return std::nullopt;
    return MemoryFigures { *total, available ? *available : free.value_or(0) };
}

std::vector<MountEntry> parse_mountinfo(std::string_view mountinfo)
{
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    std::vector<MountEntry> mounts;
    each_line(mountinfo, [&](std::string_view line) {
        auto fields = fields_of(line);
        // Optional fields vary in number, so the type is found from the lone "-". In "36 35 98:0 /
        // /mnt rw - ext4 /dev/sda1 rw" that is field 6, counting from 0, and the type is field 7.
        // Before field 6 it would stand among the fixed fields, and as the last field it would
        // leave no type to read.
        auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 6 || separator == fields.end() || separator - fields.begin() < 6 || separator + 1 == fields.end())
            return true;
        mounts.push_back({ unescape_octal(fields[4]), unescape_octal(*(separator + 1)) });
        return true;
    });
    return mounts;
}

std::vector<Volume> volume_list(const DriveMap& drives, const std::vector<MountEntry>& mounts)
{
    std::vector<Volume> volumes;
    for (const auto& [letter, root] : drives)
        volumes.push_back({ std::string(1, letter) + ":\\", root });

    std::vector<Volume> native;
    for (size_t i = 0; i < mounts.size(); ++i) {
        const auto& mount = mounts[i];
        if (mount.mount_point.empty() || mount.mount_point[0] != '/' || is_pseudo_file_system(mount.fs_type))
            continue;
        // A later mount on the same point hides the earlier one.
        bool hidden = std::any_of(mounts.begin() + static_cast<std::ptrdiff_t>(i) + 1, mounts.end(),
            [&](const MountEntry& later) { return later.mount_point == mount.mount_point; });
        // The search covers pseudo file systems too, so an ext4 mount under a later autofs one is
        // dropped, since its path now leads to the upper mount.
        if (hidden)
            continue;
        native.push_back({ mount.mount_point, mount.mount_point });
    }
    // The root file system first: it is the system disk when no drive is mapped.
    std::stable_partition(native.begin(), native.end(), [](const Volume& v) { return v.mount_point == "/"; });
    volumes.insert(volumes.end(), native.begin(), native.end());
    return volumes;
}

std::optional<VolumeFigures> measure_volume(const std::string& host_path)
{
    struct statvfs info {};
    if (host_path.empty() || ::statvfs(host_path.c_str(), &info) != 0)
        return std::nullopt;
    // Block counts are in units of f_frsize, and f_bsize stands in when that is 0; 1000 blocks of
    // 4096 bytes give 4096000.
    std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return VolumeFigures { static_cast<std::uint64_t>(info.f_blocks) * unit, static_cast<std::uint64_t>(info.f_bfree) * unit };
}

std::optional<CpuTimes> read_cpu_times()
{
    auto text = read_whole_file("/proc/stat");
    return text ? parse_cpu_times(*text) : std::nullopt;
}

std::optional<MemoryFigures> read_memory()
{
    auto text = read_whole_file("/proc/meminfo");
    return text ? parse_meminfo(*text) : std::nullopt;
}

std::vector<Volume> current_volumes()
{
    DriveMap drives = current_drive_map();
    // A drive whose folder is missing could not be measured, so it goes before the list is built.
    // erase returns the next iterator, which is why the loop has no step of its own.
    for (auto it = drives.begin(); it != drives.end();) {
        if (is_folder(it->second))
            ++it;
        else
            it = drives.erase(it);
    }
    // An unreadable mount table leaves just the mapped drives in the list.
    auto text = read_whole_file("/proc/self/mountinfo");
    return volume_list(drives, text ? parse_mountinfo(*text) : std::vector<MountEntry>());
}

} // namespace vendelo::platform
