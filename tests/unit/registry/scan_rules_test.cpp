// The scan's own rules: the system-software filter, Steam manifest values, the icon
// text of an uninstall entry, and the comparisons of the sort and de-duplication.
#include "registry/scan_rules.h"

#include <gtest/gtest.h>

namespace vendelo::registry {
namespace {

TEST(ScanRules, SystemSoftwareIsAnyMarkAnywhereWithCase)
{
    struct Case {
        const char* name;
        bool system;
    } cases[] = {
        { "IntelliJ IDEA", true },
        { "Microsoft Flight Simulator", true },
        { "intel tool", false },
        { "microsoft thing", false },
        { "Teamspeak 3", true },
        { "Steam Linux Runtime 3.0 (sniper)", true },
        { "Proton 8.0", true },
        { "Steamworks Common Redistributables", true },
        { "Notepad++", false },
        { "Razer AMD Edition", true },
        { "My .NET tool", true },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_system_program(c.name), c.system) << c.name;
}

TEST(ScanRules, ReadsManifestValues)
{
    const char* portal = "\"AppState\"\n{\n\t\"appid\"\t\t\"620\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"Portal 2\"\n"
                         "\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"Portal 2\"\n}\n";
    struct Case {
        const char* text;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        { portal, "name", "Portal 2" },
        { portal, "INSTALLDIR", "Portal 2" },
        { portal, "appid", "620" },
        { portal, "buildid", std::nullopt },
        { "\"AppState\"\n{\n\"Name\" \"Upper\"\n\"InstallDir\" \"Dir\"\n}", "installdir", "Dir" },
        { "\"UserConfig\"\n{\n\t\"name\" \"Deep\"\n}\n\"name\" \"Shallow\"\n", "name", "Deep" }, // first line wins, any depth
        { "\"name\" \"Broken\n\"name\" \"Later\"\n", "name", "Later" },                          // unclosed token dropped
        { "\"installdir\" \"a\\\"b\"\n", "installdir", "a\\" },                                  // no escapes
        { "name \"x\" \"y\"\n\"name\" \"z\"", "name", "z" },                                     // must start with a quote
        { "  \"name\"\t\"Spaced\"  \r\n", "name", "Spaced" },
        { "\"name\"\"\"\n", "name", "" },
        { "\"name\"\n\"x\"\n", "name", std::nullopt },             // one token only
        { "\"N\xc3\x84ME\" \"Umlaut\"", "n\xc3\xa4me", "Umlaut" }, // full lower-casing
        { "", "name", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_acf_value(c.text, c.key), c.value) << c.text;
}

TEST(ScanRules, DisplayIconPath)
{
    struct Case {
        const char* icon;
        const char* path;
    } cases[] = {
        { "\"C:\\Apps\\Foo\\foo.exe\",0", "C:\\Apps\\Foo\\foo.exe" },
        { "  C:\\Apps\\foo.exe  ", "C:\\Apps\\foo.exe" },
        { "C:\\Foo, Bar\\x.exe", "C:\\Foo" }, // cut at the last comma, even inside the path
        // A path holding a comma keeps it; only the index after the last one goes.
        { "C:\\Games\\Rally, Deluxe\\rally.exe,0", "C:\\Games\\Rally, Deluxe\\rally.exe" },
        { "\"C:\\A,B\\C,D\\a.exe\",-3", "C:\\A,B\\C,D\\a.exe" },
        { "\"\"C:\\a.ico\"\"", "C:\\a.ico" },
        { "\"C:\\a.exe\" ,0", "C:\\a.exe\" " },
        { "C:\\a.dll,-101", "C:\\a.dll" },
        { "", "" },
        { "\",0", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_icon_path(c.icon), c.path) << c.icon;
}

TEST(ScanRules, NameOrderAndFolderEquality)
{
    EXPECT_TRUE(compare_scan_names("Alpha", "beta"));
    EXPECT_FALSE(compare_scan_names("alpha", "Alpha"));
    EXPECT_FALSE(compare_scan_names("Alpha", "alpha"));
    EXPECT_TRUE(compare_scan_names("abc", "ABCD")) << "a prefix sorts first";
    EXPECT_TRUE(compare_scan_names("Zeta", "\xc3\xa9"
                                           "clair"))
        << "bytes, not a locale's order";
    EXPECT_FALSE(compare_scan_names("\xc3\x89"
                                    "clair",
        "\xc3\xa9"
        "clair"))
        << "full lower-casing";

    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        { "C:\\Games\\Foo\\", "c:\\games\\FOO", true },
        { " C:\\X ", "c:\\x//", true },
        { "C:/Games", "C:\\Games", false }, // inner separators as they are
        { "C:\\Stra\xc3\x9f"
          "e",
            "c:\\stra\xc3\x9f"
            "e",
            true },
        { "C:\\\xc4\xb0", "c:\\i\xcc\x87", true }, // İ lower-cases to i + combining dot
        { "C:\\A", "C:\\B", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(paths_equal_ignore_case(c.a, c.b), c.equal) << c.a << " | " << c.b;
}

} // namespace
} // namespace vendelo::registry
