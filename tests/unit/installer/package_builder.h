// Builds small .vdpkg files for tests with the zip writer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zip/writer.h"

namespace vendelo::test_support {

struct PackageEntry {
    std::string name;
    std::string content;
    bool directory = false;
    zip::Method method = zip::Method::Zstandard;
};

inline void write_package(const std::filesystem::path& path, const std::vector<PackageEntry>& entries)
{
    auto writer = zip::Writer::create_file(path);
    if (!writer.ok())
        throw std::runtime_error(writer.error().full_text());
    for (const auto& e : entries) {
        Status status = e.directory ? writer->add_directory(e.name)
                                    : writer->add_bytes(e.name, std::string_view(e.content), { e.method, 3 });
        if (!status.ok())
            throw std::runtime_error(status.error().full_text());
    }
    auto finished = writer->finish();
    if (!finished.ok())
        throw std::runtime_error(finished.error().full_text());
}

inline std::string velk_manifest(const std::string& id = "com.test.game", const std::string& extra = "")
{
    return "id " + id + "\nname Test Game\nversion v1\ntype GAME\nexecutable bin/game\nsize 12\n"
                        "gradient\n  - \"#112233\"\n  - \"#445566\"\nshortcuts\n  desktop true\n  start_menu true\n"
        + extra;
}

} // namespace vendelo::test_support
