#include "zip/entry_path.h"

#include <gtest/gtest.h>

#include <string>

using vendelo::zip::safe_entry_target;

namespace {

struct NameCase {
    std::string name;
    const char* expected; // relative to the folder; nullptr when refused
};

} // namespace

TEST(SafeEntryTarget, DecidesOverATableOfNames)
{
    const std::filesystem::path folder = "/install/game";
    const NameCase cases[] = {
        { "ok.txt", "ok.txt" },
        { "a/b/c.bin", "a/b/c.bin" },
        { "a\\b\\c.bin", "a/b/c.bin" }, // made on Windows
        { "a/../b.txt", "b.txt" },      // climbs back but stays inside
        { "a\\..\\b.txt", "b.txt" },
        { "a/./b//c.txt", "a/b/c.txt" }, // "." and empty components ignored
        { "./x.txt", "x.txt" },
        { "dir/", "dir" }, // folder entry
        { "dir\\", "dir" },
        { "a/b/../../c", "c" },
        { "..a/b..", "..a/b.." }, // dots inside a component are plain names
        { "caf\xC3\xA9.txt", "caf\xC3\xA9.txt" },
        { "../evil.txt", nullptr },
        { "..\\evil.txt", nullptr },
        { "a/../../evil.txt", nullptr },
        { "a\\..\\..\\x", nullptr },
        { "../a/../a.txt", nullptr }, // above the top at one point
        { "..", nullptr },
        { "/abs.txt", nullptr },
        { "\\abs.txt", nullptr },
        { "//server/share/x", nullptr },
        { "C:/x.txt", nullptr },
        { "c:x.txt", nullptr },
        { "C:\\x.txt", nullptr },
        { "", nullptr },
        { ".", nullptr }, // the folder itself
        { "a/..", nullptr },
        { "./", nullptr },
        { std::string("a\0b.txt", 7), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("name: " + c.name);
        auto target = safe_entry_target(folder, c.name);
        if (!c.expected) {
            EXPECT_FALSE(target.has_value()) << target->string();
            continue;
        }
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(*target, folder / c.expected);
    }
}

TEST(SafeEntryTarget, StaysLexicalAndKeepsTheFolderAsGiven)
{
    // A relative folder stays relative, and nothing on disk is consulted.
    auto target = safe_entry_target("out", "missing/../x/y");
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(*target, std::filesystem::path("out") / "x" / "y");
}
