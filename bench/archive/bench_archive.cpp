// Packing and opening a generated tree of about 1 GiB (a few thousand small files
// in nested folders and a few large ones; part text, part noise) with create_vdbox
// and open_vdbox, against `7z a -p -mhe=on` and `7z x` of the same tree in the
// same run. Each operation runs in a child process, so its peak RSS is its own;
// the target is under 256 MiB for ours whatever the tree's size.
// VENDELO_BENCH_ARCHIVE_MIB scales the tree. Everything lives in a fresh folder
// under /tmp, removed at the end.
#include "archive/vdbox.h"
#include "../common/target.h"
#include "../common/tree_bench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace fs = std::filesystem;
using namespace vendelo;
using namespace vendelo::tree_bench;

namespace {

constexpr const char* password = "bench password";
constexpr double rss_target_mib = 256;

int report(const char* what, const Status& status)
{
    if (status.ok())
        return 0;
    std::cerr << what << " failed: " << status.error().full_text() << "\n";
    return 1;
}

int run_bench(const fs::path& root)
{
    std::uint64_t mib = tree_mib("VENDELO_BENCH_ARCHIVE_MIB");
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
    char line[160];
    std::snprintf(line, sizeof line, "vdbox peak RSS of create and open, %.0f MiB tree: %.1f MiB (limit < %.0f MiB)", payload,
        peak, rss_target_mib);
    vendelo::bench::report_target(pack.ok && open.ok && peak < rss_target_mib, line);
    return pack.ok && open.ok ? 0 : 1;
}

} // namespace

int main()
{
    tree_bench::Workspace workspace("archive");
    if (workspace.root.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    return run_bench(workspace.root);
}
