// Feeds arbitrary bytes to the .vdkit readers. The first byte picks the path:
//  0: the rest is a pack; its manifest is read as preview reads it;
//  1: the rest is the text of "manifest.json";
//  2: the rest is a pack imported into an empty custom folder.
// A manifest that reads must write back to JSON that reads as the same manifest,
// and an import may write nothing outside the custom folder.
#include "core/app.h"
#include "customizations/pack_manifest.h"
#include "customizations/packs.h"
#include "zip/reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vendelo;
using namespace vendelo::customizations;

namespace {

// What an import writes is bounded by the declared sizes; the disk is not the point here.
constexpr std::uint64_t max_declared = 16 * 1024 * 1024;

void check_round_trip(const Result<ExportManifest>& read)
{
    if (!read.ok())
        return;
    auto again = export_manifest_from_json(serialize_export_manifest(*read).dump());
    if (!again.ok() || !(*again == *read))
        std::abort();
}

// One folder for the process, emptied before every import and removed when the
// process exits normally.
struct WorkFolder {
    fs::path path;
    WorkFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "vendelo-fuzz-vdkit-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& work_folder()
{
    static const WorkFolder folder;
    return folder.path;
}

void import_into_empty_folder(std::span<const std::uint8_t> image)
{
    auto zip = zip::Reader::open_memory(image);
    if (!zip.ok())
        return;
    std::uint64_t declared = 0;
    for (const auto& entry : zip->entries())
        declared += entry.uncompressed_size;
    if (declared > max_declared)
        return;

    const fs::path& work = work_folder();
    std::error_code ec;
    fs::remove_all(work / "local", ec);
    fs::path pack = work / "in.vdkit";
    {
        std::ofstream out(pack, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    static App app(platform::Services { AppFolders { work / "local", std::nullopt } });
    (void)import_pack(app, pack, (image.size() & 1) != 0);

    // Only the pack and local/Quorvane/Vendelo/custom may be there.
    for (const auto& entry : fs::recursive_directory_iterator(work)) {
        auto relative = entry.path().lexically_relative(work).string();
        bool allowed = relative == "in.vdkit" || relative == "local" || relative == "local/Quorvane"
            || relative == "local/Quorvane/Vendelo" || relative.starts_with("local/Quorvane/Vendelo/custom");
        if (!allowed)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        auto zip = zip::Reader::open_memory(rest);
        if (zip.ok())
            check_round_trip(read_pack_manifest(*zip));
        break;
    }
    case 1:
        check_round_trip(export_manifest_from_json(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size())));
        break;
    default:
        import_into_empty_folder(rest);
        break;
    }
    return 0;
}
