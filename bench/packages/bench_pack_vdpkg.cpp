// Building a package of a generated tree of about 1 GiB with pack_package
// (Zstandard level 12), against `zip -r -6` and `7z a -tzip -mx=5` of the same
// tree in the same run: time, throughput, archive size and peak RSS of each.
// VENDELO_BENCH_PACK_MIB scales the tree. Everything lives in a fresh folder
// under /tmp, removed at the end.
#include "../common/tree_bench.h"
#include "installer/package_builder.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace fs = std::filesystem;
using namespace vendelo;
using namespace vendelo::tree_bench;

namespace {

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

int bench(const fs::path& root)
{
    std::uint64_t mib = tree_mib("VENDELO_BENCH_PACK_MIB");
    fs::path top = root / "tree";
    std::size_t files = 0;
    double payload = static_cast<double>(generate(top, mib << 20, files)) / 1048576.0;
    std::printf("tree: %zu files, %.0f MiB\n", files, payload);

    auto ours = measure([&] {
        auto status = installer::pack_package({ top.string(), (root / "tree.vdpkg").string(), bench_manifest(), std::nullopt });
        if (!status.ok())
            std::cerr << "pack_package failed: " << status.error().full_text() << "\n";
        return status.ok() ? 0 : 1;
    });
    print("pack_package", ours, payload);
    std::printf("%-22s %7.0f MiB\n", "  .vdpkg size", mib_of(root / "tree.vdpkg"));

    // Relative names, as a user would run them from the folder above the tree.
    auto in_root = [&](std::vector<std::string> args) {
        return measure([&root, args]() mutable {
            if (::chdir(root.c_str()) != 0)
                return 127;
            return exec(std::move(args));
        });
    };
    if (have("zip")) {
        print("zip -r -6", in_root({ "zip", "-q", "-r", "-6", "tree.zip", "tree" }), payload);
        std::printf("%-22s %7.0f MiB\n", "  .zip size", mib_of(root / "tree.zip"));
    } else {
        std::printf("zip not found - no comparison\n");
    }
    if (have("7z")) {
        print("7z a -tzip -mx=5", in_root({ "7z", "a", "-bd", "-tzip", "-mx=5", "tree-7z.zip", "tree" }), payload);
        std::printf("%-22s %7.0f MiB\n", "  7z .zip size", mib_of(root / "tree-7z.zip"));
    } else {
        std::printf("7z not found (install p7zip-full) - no comparison\n");
    }
    return ours.ok ? 0 : 1;
}

} // namespace

int main()
{
    Workspace workspace("pack");
    if (workspace.root.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    return bench(workspace.root);
}
