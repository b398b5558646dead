// Packing and opening a generated tree of about 1 GiB (a few thousand small files
// in nested folders and a few large ones; part text, part noise) with create_vdbox
// and open_vdbox, against `7z a -p -mhe=on` and `7z x` of the same tree in the
// same run. Each operation runs in a child process, so its peak RSS is its own;
// the target is under 256 MiB for ours whatever the tree's size.
// VENDELO_BENCH_ARCHIVE_MIB scales the tree. Everything lives in a fresh folder
// under /tmp, removed at the end.
#include "archive/vdbox.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vendelo;

namespace {

constexpr const char* password = "bench password";
constexpr double rss_target_mib = 256;

// Lines of words drawn by a linear congruential generator, with every other
// 64 KiB stretch replaced by raw generator output.
void fill(std::vector<char>& out, std::size_t size, std::uint64_t seed)
{
    static const char* const words[] = { "level", "asset", "texture", "vertex", "shader", "save", "config", "audio",
        "frame", "sprite", "mesh", "patch" };
    out.clear();
    out.reserve(size);
    std::uint64_t x = seed * 6364136223846793005ull + 1442695040888963407ull;
    while (out.size() < size) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        if ((out.size() >> 16) % 2 == 1) {
            for (int i = 0; i < 8 && out.size() < size; ++i)
                out.push_back(static_cast<char>(x >> (8 * i)));
            continue;
        }
        for (const char* c = words[(x >> 33) % 12]; *c && out.size() < size; ++c)
            out.push_back(*c);
        if (out.size() < size)
            out.push_back((x >> 40) % 9 == 0 ? '\n' : ' ');
    }
}

// prefix + i + suffix, built by appending (GCC 12 warns falsely on "x" + to_string).
std::string numbered(std::string prefix, std::size_t i, const char* suffix = "")
{
    prefix += std::to_string(i);
    prefix += suffix;
    return prefix;
}

std::uint64_t generate(const fs::path& top, std::uint64_t target, std::size_t& files)
{
    std::vector<char> data;
    std::uint64_t total = 0;
    auto add = [&](const fs::path& path, std::size_t size) {
        fs::create_directories(path.parent_path());
        fill(data, size, total + 17);
        std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        total += size;
        ++files;
    };
    for (std::size_t i = 0; total < target / 4; ++i)
        add(top / numbered("d", i % 30) / numbered("e", i % 7) / numbered("f", i, ".dat"),
            512 + (i * 104729) % (192 * 1024));
    std::uint64_t large = (target - total) / 3;
    for (int i = 0; i < 3; ++i)
        add(top / "big" / numbered("blob", static_cast<std::size_t>(i), ".pak"), static_cast<std::size_t>(large));
    return total;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double peak_mib = 0;
};

// Runs `work` in a child process (returning its exit code) and measures it.
Run measure(const std::function<int()>& work)
{
    ::sync();
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work());
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return {};
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

int exec(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execvp(argv[0], argv.data());
    return 127;
}

int report(const char* what, const Status& status)
{
    if (status.ok())
        return 0;
    std::cerr << what << " failed: " << status.error().full_text() << "\n";
    return 1;
}

void print(const char* what, const Run& run, double mib)
{
    std::printf("%-22s %7.2f s  %7.0f MiB/s  peak RSS %7.1f MiB%s\n", what, run.seconds, mib / run.seconds, run.peak_mib,
        run.ok ? "" : "  (FAILED)");
}

int bench(const fs::path& root)
{
    std::uint64_t mib = 1024;
    if (const char* v = std::getenv("VENDELO_BENCH_ARCHIVE_MIB"))
        mib = std::max<std::uint64_t>(16, std::strtoull(v, nullptr, 10));
    fs::path top = root / "tree";
    std::size_t files = 0;
    auto start = std::chrono::steady_clock::now();
    double payload = static_cast<double>(generate(top, mib << 20, files)) / 1048576.0;
    std::printf("tree: %zu files, %.0f MiB; generated in %.1f s\n", files, payload,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    bool have_7z = ::system("command -v 7z >/dev/null 2>&1") == 0;
    auto pack = measure([&] {
        return report("create_vdbox", archive::create_vdbox({ { top.string() }, (root / "tree.vdbox").string(), password }));
    });
    auto open = measure([&] {
        return report("open_vdbox", archive::open_vdbox({ (root / "tree.vdbox").string(), (root / "out-vdbox").string(), password }));
    });
    fs::remove_all(root / "out-vdbox");
    Run pack_7z, open_7z;
    if (have_7z) {
        pack_7z = measure([&] {
            return exec({ "7z", "a", "-bd", std::string("-p") + password, "-mhe=on", (root / "tree.7z").string(), top.string() });
        });
        open_7z = measure([&] {
            return exec({ "7z", "x", "-bd", std::string("-p") + password, "-o" + (root / "out-7z").string(), (root / "tree.7z").string() });
        });
        fs::remove_all(root / "out-7z");
    }

    std::printf("archive sizes: .vdbox %.0f MiB", fs::file_size(root / "tree.vdbox") / 1048576.0);
    if (have_7z && fs::exists(root / "tree.7z"))
        std::printf(", .7z %.0f MiB", fs::file_size(root / "tree.7z") / 1048576.0);
    std::printf("\n");
    print("create_vdbox", pack, payload);
    print("open_vdbox", open, payload);
    if (have_7z) {
        print("7z a -p -mhe=on", pack_7z, payload);
        print("7z x", open_7z, payload);
    } else {
        std::printf("7z not found (install p7zip-full) - no comparison\n");
    }
    double peak = std::max(pack.peak_mib, open.peak_mib);
    std::printf("peak RSS of ours %.1f MiB (target < %.0f MiB: %s)\n", peak, rss_target_mib,
        peak < rss_target_mib ? "met" : "MISSED");
    return pack.ok && open.ok ? 0 : 1;
}

// The bench's folder, removed however the run ends.
struct Workspace {
    fs::path root;
    Workspace()
    {
        std::string pattern = (fs::temp_directory_path() / "vendelo-bench-archive-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            root = pattern;
    }
    ~Workspace()
    {
        std::error_code ec;
        if (!root.empty())
            fs::remove_all(root, ec);
    }
};

} // namespace

int main()
{
    Workspace workspace;
    if (workspace.root.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    return bench(workspace.root);
}
