// What the comparison benchmarks share: a generated tree of about the size asked
// for (a few thousand small files in nested folders and three large ones; part
// text, part noise), operations measured in a child process each (so the peak RSS
// is that operation's own), other programs run with their output dropped, and a
// fresh folder under /tmp removed however the run ends.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo::tree_bench {

namespace fs = std::filesystem;

// Lines of words drawn by a linear congruential generator, with every other
// 64 KiB stretch replaced by raw generator output.
inline void fill(std::vector<char>& out, std::size_t size, std::uint64_t seed)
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
inline std::string numbered(std::string prefix, std::size_t i, const char* suffix = "")
{
    prefix += std::to_string(i);
    prefix += suffix;
    return prefix;
}

// The tree's size in MiB: `variable` when set (16 at least), else 1024.
inline std::uint64_t tree_mib(const char* variable)
{
    const char* v = std::getenv(variable);
    return v ? std::max<std::uint64_t>(16, std::strtoull(v, nullptr, 10)) : 1024;
}

inline std::uint64_t generate(const fs::path& top, std::uint64_t target, std::size_t& files)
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
inline Run measure(const std::function<int()>& work)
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

inline int exec(std::vector<std::string> args)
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

inline void print(const char* what, const Run& run, double mib)
{
    std::printf("%-22s %7.2f s  %7.0f MiB/s  peak RSS %7.1f MiB%s\n", what, run.seconds, mib / run.seconds, run.peak_mib,
        run.ok ? "" : "  (FAILED)");
}

// The bench's folder, removed however the run ends.
struct Workspace {
    fs::path root;
    explicit Workspace(std::string_view name)
    {
        std::string pattern = (fs::temp_directory_path() / ("vendelo-bench-" + std::string(name) + "-XXXXXX")).string();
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

} // namespace vendelo::tree_bench
