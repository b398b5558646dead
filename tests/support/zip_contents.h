// Reading back an archive a test wrote: its entry names in central-directory
// order, and one entry's content. Test failures, not exceptions, when unreadable.
#pragma once

#include "zip/reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vendelo::test {

inline std::vector<std::string> zip_entry_names(const std::filesystem::path& archive)
{
    auto reader = zip::Reader::open_file(archive);
    EXPECT_TRUE(reader.ok()) << reader.error().full_text();
    std::vector<std::string> names;
    if (reader.ok()) {
        for (const auto& entry : reader->entries())
            names.push_back(entry.name);
    }
    return names;
}

// "<missing>" when there is no such entry.
inline std::string zip_entry_text(const std::filesystem::path& archive, const std::string& name)
{
    auto reader = zip::Reader::open_file(archive);
    auto index = reader.ok() ? reader->find(name) : std::nullopt;
    if (!index)
        return "<missing>";
    auto bytes = reader->extract_to_memory(*index);
    EXPECT_TRUE(bytes.ok()) << bytes.error().full_text();
    return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : std::string();
}

} // namespace vendelo::test
