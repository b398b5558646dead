// Machine figures: the /proc parsers on fixed texts, the load between two samples,
// the mount table, statvfs on a real folder, and the disk and statistics answers over
// a probe with fixed figures (no sleeping).
#include "platform/system_figures.h"
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sys/statvfs.h>

namespace vendelo::platform {
namespace {

TEST(CpuTimes, ReadsTheAllProcessorsLine)
{
    struct Case {
        const char* what;
        const char* text;
        std::optional<CpuTimes> want;
    };
    // Worked for the first case: the total is the first eight fields, 100+5+50+850+20+3+2+7 =
    // 1037, and idle is the fourth plus the fifth, 850+20 = 870. The last two, 40 and 9, are guest
    // time that the kernel has already added to user and nice, so adding them would count it
    // twice. Four numbers are the least accepted.
    const Case cases[] = {
        { "ten fields: steal counted, guest already inside user",
            "cpu  100 5 50 850 20 3 2 7 40 9\ncpu0 1 2 3 4 5 6 7 8 9 10\n", CpuTimes { 1037, 870 } },
        { "four fields of an old kernel", "cpu 10 0 5 85\n", CpuTimes { 100, 85 } },
        { "per-processor lines are not the total", "intr 5\ncpu0 1 1 1 1\ncpu 2 2 2 2\n", CpuTimes { 8, 2 } },
        { "no cpu line", "cpu0 1 2 3 4\nintr 1\n", std::nullopt },
        { "too few numbers", "cpu 1 2 3\n", std::nullopt },
        { "not a number", "cpu 1 2 x 4\n", std::nullopt },
        { "empty", "", std::nullopt },
    };
    for (const auto& c : cases) {
        auto got = parse_cpu_times(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(got->total, c.want->total) << c.what;
            EXPECT_EQ(got->idle, c.want->idle) << c.what;
        }
    }
}

TEST(CpuTimes, LoadBetweenTwoSamples)
{
    struct Case {
        const char* what;
        const char* first;
        const char* second;
        float want;
    };
    // The first pair goes from 1000 to 1100 ticks in total and from 850 to 935 idle, so 100 - 85 =
    // 15 were busy. In the last pair the total grows by 15 and idle by 20, which would be a
    // negative load and is held at 0.
    const Case cases[] = {
        { "15 of 100 ticks busy", "cpu 100 0 50 850 0 0 0 0 0 0", "cpu 110 0 55 935 0 0 0 0 0 0", 15.0f },
        { "no time passed", "cpu 100 0 50 850 0 0 0 0 0 0", "cpu 100 0 50 850 0 0 0 0 0 0", 0.0f },
        { "waiting for I/O is idle", "cpu 0 0 0 0 0 0 0 0 0 0", "cpu 25 0 0 50 25 0 0 0 0 0", 25.0f },
        { "all busy", "cpu 0 0 0 10 0 0 0 0", "cpu 30 10 10 10 0 0 0 0", 100.0f },
        { "counters went backwards", "cpu 500 0 0 500", "cpu 100 0 0 100", 0.0f },
        { "idle grew more than the total", "cpu 10 0 0 10 0", "cpu 5 0 0 30 0", 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(cpu_usage_between(*parse_cpu_times(c.first), *parse_cpu_times(c.second)), c.want) << c.what;
}

TEST(Meminfo, TotalAndAvailableInBytes)
{
    // The kernel's "kB" here means 1024 bytes, hence the factor in the expected figures.
    auto figures = parse_meminfo("MemTotal:       24682112 kB\nMemFree:        17406172 kB\nMemAvailable:   23371436 kB\n"
                                 "Buffers:          100 kB\n");
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->total, 24682112ull * 1024);
    EXPECT_EQ(figures->available, 23371436ull * 1024);

    // Older kernels have no MemAvailable line, so MemFree takes its place. The total has no such
    // substitute, and without MemTotal there is no answer at all.
    auto old_kernel = parse_meminfo("MemTotal: 2000 kB\nMemFree: 500 kB\n");
    ASSERT_TRUE(old_kernel);
    EXPECT_EQ(old_kernel->available, 500u * 1024);

    EXPECT_FALSE(parse_meminfo("MemFree: 500 kB\n"));
    EXPECT_FALSE(parse_meminfo(""));
}

// The number of optional fields before the lone "-" varies: none for /proc, one for /, two for
// /home. The file system type therefore has to be found from that separator and not by position.
// Special characters in paths are octal escapes: \040 is a space and \134 a backslash.
const char* nested_mountinfo =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=1k\n"
    "26 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 28 8:17 / /home rw,relatime shared:7 master:2 - ext4 /dev/sdb1 rw\n"
    "41 40 8:18 / /home/ana/My\\040Games rw - xfs /dev/sdb2 rw\n"
    "42 28 0:40 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "43 28 8:33 / /mnt/back\\134slash rw - ext4 /dev/sdc1 rw\n"
    "44 28 8:49 / /media/usb rw - vfat /dev/sdd1 rw\n"
    "45 28 8:50 / /media/usb rw - ext4 /dev/sdd2 rw\n"
    "this line is not a mount\n";

TEST(Mountinfo, EscapesNestingAndPseudoFileSystems)
{
    auto mounts = parse_mountinfo(nested_mountinfo);
    // Ten of the eleven lines are mounts. The pseudo file systems are still among them here;
    // volume_list is what leaves them out.
    ASSERT_EQ(mounts.size(), 10u);
    EXPECT_EQ(mounts[4].mount_point, "/home");
    EXPECT_EQ(mounts[4].fs_type, "ext4"); // after the optional fields
    EXPECT_EQ(mounts[5].mount_point, "/home/ana/My Games");
    EXPECT_EQ(mounts[7].mount_point, "/mnt/back\\slash");

    auto volumes = volume_list({ { 'D', "/srv/d" }, { 'C', "/srv/c" } }, mounts);
    std::vector<std::string> points;
    for (const auto& volume : volumes)
        points.push_back(volume.mount_point);
    // Drives in letter order, the root first, pseudo file systems left out, and of the two
    // mounts on /media/usb only the one on top.
    EXPECT_EQ(points, (std::vector<std::string> { "C:\\", "D:\\", "/", "/dev/shm", "/home", "/home/ana/My Games", "/mnt/back\\slash", "/media/usb" }));
    // For a drive, the name shown and the folder to measure differ; for a mount they are the same
    // path.
    EXPECT_EQ(volumes[0].host_path, "/srv/c");
    EXPECT_EQ(volumes[5].host_path, "/home/ana/My Games");
}

TEST(MeasureVolume, StatvfsOfARealFolder)
{
    auto folder = std::filesystem::temp_directory_path();
    struct statvfs direct {};
    ASSERT_EQ(::statvfs(folder.c_str(), &direct), 0);

    auto figures = measure_volume(folder.string());
    ASSERT_TRUE(figures);
    // f_blocks counts units of f_frsize, which can differ from f_bsize.
    EXPECT_EQ(figures->total, static_cast<std::uint64_t>(direct.f_blocks) * direct.f_frsize);
    EXPECT_GT(figures->total, 0u);
    EXPECT_LE(figures->free, figures->total);
    // All free blocks, the root's reserve included: nearer f_bfree than f_bavail
    // (which holds unless the disk's use changes by half the reserve meanwhile).
    if (direct.f_bfree != direct.f_bavail) {
        auto distance = [&](std::uint64_t blocks) {
            std::uint64_t bytes = blocks * direct.f_frsize;
            // The numbers are unsigned, so the smaller is taken from the larger; the other way
            // round would wrap to a huge distance.
            return bytes > figures->free ? bytes - figures->free : figures->free - bytes;
        };
        EXPECT_LT(distance(direct.f_bfree), distance(direct.f_bavail));
    }

    EXPECT_FALSE(measure_volume((folder / "vendelo-no-such-folder/x").string()));
}

// A machine with fixed figures; records the order of what the computation asks.
struct FakeMachine {
    // Used up from the front, one text per reading, so a test must supply two for each
    // system_stats call; at(0) throws when they run out.
    std::vector<const char*> cpu_samples;
    std::optional<MemoryFigures> memory;
    std::vector<Volume> volumes;
    std::map<std::string, VolumeFigures> sizes;
    std::vector<std::string> calls;

    // The callbacks hold a pointer to this object, so it must outlive the probe. They read its
    // fields when called, not when the probe is made.
    SystemProbe probe()
    {
        SystemProbe p;
        p.cpu_times = [this] {
            calls.push_back("cpu");
            auto text = cpu_samples.at(0);
            cpu_samples.erase(cpu_samples.begin());
            return parse_cpu_times(text);
        };
        p.sleep = [this](std::chrono::milliseconds pause) { calls.push_back("sleep " + std::to_string(pause.count())); };
        p.memory = [this] { return memory; };
        p.volumes = [this] { return volumes; };
        p.measure = [this](const std::string& host) -> std::optional<VolumeFigures> {
            auto it = sizes.find(host);
            // A host path without figures gives no answer, which is different from a volume of
            // size zero.
            return it == sizes.end() ? std::nullopt : std::optional(it->second);
        };
        // Works on the text alone, so ".." is folded without the folders having to exist.
        p.resolve = [](const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); };
        return p;
    }
};

TEST(DiskInfo, ChoosesTheVolumeOfThePath)
{
    FakeMachine machine;
    machine.volumes = { { "C:\\", "/srv/c" }, { "D:\\", "/srv/d" }, { "/", "/" }, { "/home", "/home" },
        { "/home/ana/My Games", "/home/ana/My Games" } };
    // Each pair is total, then free: { 1000, 400 } gives 400 available and 600 used in the cases
    // below.
    machine.sizes = { { "/srv/c", { 1000, 400 } }, { "/srv/d", { 50, 80 } }, { "/", { 9000, 1 } },
        { "/home", { 700, 300 } }, { "/home/ana/My Games", { 60, 6 } } };
    struct Case {
        const char* path;
        const char* drive_text; // as the command upper-cases it
        DiskInfo want;
    };
    // An empty path and a bare "c" are answered by drive C:, while "games\x" and "e:\x" match no
    // listed drive and get the fallback figures. Native paths take the deepest mount that holds
    // them, compared by whole folder names, so "/homework" belongs to "/" and not to "/home". ".."
    // is resolved first, which moves "My Games/../notes" back to "/home". For these the answer
    // names the mount point and not the drive text.
    const Case cases[] = {
        { "c:\\games\\x", "C:", { "C:", 400, 1000, 600 } },
        { "C:/games", "C:", { "C:", 400, 1000, 600 } },
        { "", "", { "", 400, 1000, 600 } },
        { "c", "C", { "C", 400, 1000, 600 } },
        { "d:\\x", "D:", { "D:", 80, 50, 0 } }, // more free than size: used stays 0
        { "games\\x", "GA", { "GA", 536870912000, 1099511627776, 536870912000 } },
        { "e:\\x", "E:", { "E:", 536870912000, 1099511627776, 536870912000 } },
        { "/home/ana/x", "/H", { "/home", 300, 700, 400 } },
        { "/home/ana/My Games/hk", "/H", { "/home/ana/My Games", 6, 60, 54 } },
        { "/home/ana/My Games/../notes", "/H", { "/home", 300, 700, 400 } },
        { "/homework", "/H", { "/", 1, 9000, 8999 } },
        { "/home", "/H", { "/home", 300, 700, 400 } },
    };
    for (const auto& c : cases) {
        auto got = disk_info(c.path, c.drive_text, machine.probe());
        EXPECT_EQ(got.drive, c.want.drive) << c.path;
        EXPECT_EQ(got.available, c.want.available) << c.path;
        EXPECT_EQ(got.total, c.want.total) << c.path;
        EXPECT_EQ(got.used, c.want.used) << c.path;
    }

    // A native path on a machine that lists no mounts gets the fallback.
    machine.volumes = { { "C:\\", "/srv/c" } };
    auto lost = disk_info("/home/x", "/H", machine.probe());
    EXPECT_EQ(lost.drive, "/H");
    EXPECT_EQ(lost.total, fallback_disk_total);
}

TEST(DiskInfo, LeadingCharactersCountsCharactersNotBytes)
{
    // "é" takes two bytes in UTF-8, so cutting at two bytes would lose the colon. The emoji is one
    // character of four bytes, and text shorter than the limit comes back whole.
    EXPECT_EQ(leading_characters("é:\\x", 2), "é:");
    EXPECT_EQ(leading_characters("😀", 2), "😀");
    EXPECT_EQ(leading_characters("c", 2), "c");
    EXPECT_EQ(leading_characters("", 2), "");
}

TEST(SystemStats, LoadMemoryAndSystemDisk)
{
    FakeMachine machine;
    machine.cpu_samples = { "cpu 100 0 50 850 0 0 0 0 0 0", "cpu 110 0 55 935 0 0 0 0 0 0" };
    machine.memory = MemoryFigures { 8000, 3000 };
    machine.volumes = { { "/", "/" }, { "D:\\", "/srv/d" }, { "C:\\", "/srv/c" } };
    machine.sizes = { { "/", { 9000, 1 } }, { "/srv/c", { 1000, 1200 } } };

    auto stats = system_stats(machine.probe());
    // The load needs two readings with a pause between them; the probe notes the 200 ms and does
    // not sleep.
    EXPECT_EQ(machine.calls, (std::vector<std::string> { "cpu", "sleep 200", "cpu" }));
    EXPECT_FLOAT_EQ(stats.cpu_usage, 15.0f);
    EXPECT_EQ(stats.memory_total, 8000u);
    EXPECT_EQ(stats.memory_used, 5000u);
    // Drive C: although listed last; more free than size gives 0 used.
    EXPECT_EQ(stats.disk_total, 1000u);
    EXPECT_EQ(stats.disk_used, 0u);

    // The second sample does not parse, so there is no pair to compare and the load is 0. Missing
    // memory figures likewise give 0 and not an error.
    machine.cpu_samples = { "cpu 1 1 1 1", "garbage" };
    machine.memory.reset();
    machine.volumes = { { "/", "/" }, { "/home", "/home" } };
    stats = system_stats(machine.probe());
    EXPECT_EQ(stats.cpu_usage, 0.0f);
    EXPECT_EQ(stats.memory_total, 0u);
    EXPECT_EQ(stats.disk_total, 9000u); // no C:, so the first volume
    EXPECT_EQ(stats.disk_used, 8999u);

    // Fresh samples are needed because each system_stats call uses up two.
    machine.cpu_samples = { "cpu 1 1 1 1", "cpu 1 1 1 1" };
    machine.volumes.clear();
    stats = system_stats(machine.probe());
    EXPECT_EQ(stats.disk_total, 0u);
    EXPECT_EQ(stats.disk_used, 0u);
}

TEST(SystemStats, LiveMachine)
{
    auto start = std::chrono::steady_clock::now();
    auto stats = system_stats(live_system_probe());
    // The live probe really sleeps between its samples, so the call cannot take less than the
    // pause. The figures themselves vary by machine, so only their bounds are checked.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_GE(stats.cpu_usage, 0.0f);
    EXPECT_LE(stats.cpu_usage, 100.0f);
    EXPECT_GT(stats.memory_total, 0u);
    EXPECT_LE(stats.memory_used, stats.memory_total);
}

} // namespace
} // namespace vendelo::platform
