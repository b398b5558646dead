// Building a package (Zstandard level 12) with pack_package, in two trees of
// about 1 GiB each: many small files (512 B to 192 KiB in nested folders) and
// three large files; part text, part noise. Each is measured against peers on
// the same tree in the same run: `zip -r -6` (what a user would reach for) and,
// for the large files, `tar | zstd -12` on as many threads as the build uses
// (the same compressor, level and threads; the faster of two turns each). Time, throughput, archive size and
// peak RSS of each; targets: small files at least 2x faster than zip, large
// files at most 1.25x tar | zstd, peak RSS at most 256 MiB in both.
// VENDELO_BENCH_PACK_MIB scales the trees. Everything lives in a fresh folder
// under /tmp, removed at the end.
#include "../common/target.h"
#include "../common/tree_bench.h"
#include "installer/package_builder.h"
#include "platform/cpu_count.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace fs = std::filesystem;
using namespace vendelo;
using namespace vendelo::tree_bench;

namespace {

constexpr double max_peak_mib = 256;

installer::Manifest bench_manifest()
{
    installer::Manifest m;
    m.id = "com.bench.tree";
    m.name = "Bench tree";
    m.version = "v1";
    m.type = "GAME";
    m.gradient = { "#112233", "#445566" };
    return m;
}

bool have(const char* program)
{
    std::string probe = "command -v ";
    probe += program;
    probe += " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

double mib_of(const fs::path& file)
{
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<double>(size) / 1048576.0;
}

void write_file(const fs::path& path, std::vector<char>& data, std::size_t size, std::uint64_t seed)
{
    fs::create_directories(path.parent_path());
    fill(data, size, seed);
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Small files only, as a project folder of sources and assets holds them.
std::uint64_t small_tree(const fs::path& top, std::uint64_t target, std::size_t& files)
{
    std::vector<char> data;
    std::uint64_t total = 0;
    for (std::size_t i = 0; total < target; ++i, ++files) {
        std::size_t size = 512 + (i * 104729) % (192 * 1024);
        write_file(top / numbered("d", i % 30) / numbered("e", i % 7) / numbered("f", i, ".dat"), data, size, total + 17);
        total += size;
    }
    return total;
}

std::uint64_t large_tree(const fs::path& top, std::uint64_t target, std::size_t& files)
{
    std::vector<char> data;
    for (std::size_t i = 0; i < 3; ++i, ++files)
        write_file(top / numbered("blob", i, ".pak"), data, static_cast<std::size_t>(target / 3), i + 1);
    return target / 3 * 3;
}

template<typename... Args>
std::string format(const char* pattern, Args... args)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

struct Figures {
    Run ours;
    Run zip;
    Run zstd;
};

// The faster of two runs of one program, with the higher peak of the two.
Run faster(const Run& a, const Run& b)
{
    if (!a.ok || !b.ok)
        return a.ok ? b : a;
    Run out = a.seconds <= b.seconds ? a : b;
    out.peak_mib = std::max(a.peak_mib, b.peak_mib);
    return out;
}

Figures compare(const fs::path& root, const char* tree, double payload, unsigned threads, bool with_zstd)
{
    Figures f;
    fs::path top = root / tree;
    fs::path package = root / (std::string(tree) + ".vdpkg");
    auto ours = [&] {
        return measure([&] {
            auto status = installer::pack_package({ top.string(), package.string(), bench_manifest(), std::nullopt });
            if (!status.ok())
                std::cerr << "pack_package failed: " << status.error().full_text() << "\n";
            return status.ok() ? 0 : 1;
        });
    };
    f.ours = ours();
    print("pack_package", f.ours, payload);
    std::printf("%-22s %7.0f MiB\n", "  .vdpkg size", mib_of(package));
    fs::remove(package);

    // Relative names, as a user would run them from the folder above the tree.
    auto in_root = [&](std::vector<std::string> args) {
        return measure([&root, args]() mutable {
            if (::chdir(root.c_str()) != 0)
                return 127;
            return exec(std::move(args));
        });
    };
    if (have("zip")) {
        f.zip = in_root({ "zip", "-q", "-r", "-6", "peer.zip", tree });
        print("zip -r -6", f.zip, payload);
        std::printf("%-22s %7.0f MiB\n", "  .zip size", mib_of(root / "peer.zip"));
        fs::remove(root / "peer.zip");
    } else {
        std::printf("zip not found - no comparison\n");
    }
    if (with_zstd && have("zstd") && have("tar")) {
        // The two take turns twice and the faster of each counts: on a shared
        // machine the like-for-like ratio is otherwise mostly the neighbours'.
        std::string line = format("tar -cf - %s | zstd -q -12 -T%u -o peer.tar.zst", tree, threads);
        std::string what = format("tar | zstd -12 -T%u", threads);
        f.zstd = in_root({ "sh", "-c", line });
        print(what.c_str(), f.zstd, payload);
        std::printf("%-22s %7.0f MiB\n", "  .tar.zst size", mib_of(root / "peer.tar.zst"));
        fs::remove(root / "peer.tar.zst");
        auto again = ours();
        print("pack_package", again, payload);
        f.ours = faster(f.ours, again);
        fs::remove(package);
        again = in_root({ "sh", "-c", line });
        print(what.c_str(), again, payload);
        f.zstd = faster(f.zstd, again);
        fs::remove(root / "peer.tar.zst");
    } else if (with_zstd) {
        std::printf("tar or zstd not found - no comparison\n");
    }
    return f;
}

int run(const fs::path& root)
{
    std::uint64_t mib = tree_mib("VENDELO_BENCH_PACK_MIB");
    unsigned threads = std::min(platform::available_parallelism().value_or(1), 4u);
    bool all_ok = true;

    std::size_t files = 0;
    double payload = static_cast<double>(small_tree(root / "small", mib << 20, files)) / 1048576.0;
    std::printf("small files: %zu files, %.0f MiB\n", files, payload);
    auto small = compare(root, "small", payload, threads, false);
    fs::remove_all(root / "small");
    all_ok = all_ok && small.ours.ok;
    if (small.zip.ok) {
        bench::report_target(small.ours.ok && small.ours.seconds * 2 <= small.zip.seconds,
            format("pack_vdpkg of %llu MiB of small files at least 2x faster than zip -r -6: %.2fx (%.2f s against %.2f s)",
                static_cast<unsigned long long>(mib), small.zip.seconds / small.ours.seconds, small.ours.seconds,
                small.zip.seconds));
    }
    bench::report_target(small.ours.ok && small.ours.peak_mib <= max_peak_mib,
        format("pack_vdpkg of small files: peak RSS %.0f MiB, at most %.0f MiB", small.ours.peak_mib, max_peak_mib));

    files = 0;
    payload = static_cast<double>(large_tree(root / "large", mib << 20, files)) / 1048576.0;
    std::printf("large files: %zu files, %.0f MiB\n", files, payload);
    auto large = compare(root, "large", payload, threads, true);
    all_ok = all_ok && large.ours.ok;
    if (large.zstd.ok) {
        bench::report_target(large.ours.ok && large.ours.seconds <= 1.25 * large.zstd.seconds,
            format("pack_vdpkg of %llu MiB in 3 large files at most 1.25x tar | zstd -12 -T%u: %.2fx (%.2f s against %.2f s)",
                static_cast<unsigned long long>(mib), threads, large.ours.seconds / large.zstd.seconds, large.ours.seconds,
                large.zstd.seconds));
    }
    bench::report_target(large.ours.ok && large.ours.peak_mib <= max_peak_mib,
        format("pack_vdpkg of large files: peak RSS %.0f MiB, at most %.0f MiB", large.ours.peak_mib, max_peak_mib));
    return all_ok ? 0 : 1;
}

} // namespace

int main()
{
    Workspace workspace("pack");
    if (workspace.root.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    return run(workspace.root);
}
