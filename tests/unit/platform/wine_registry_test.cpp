// Wine's registry files: the text format (escapes, value types, continued lines,
// damaged lines and keys), and the registry store taking them in read-only.
#include "platform/wine_registry.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

namespace vendelo::platform {
namespace {

using test::TempEnv;

const char* machine_file = R"REG(WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\Machine

#arch=win64
"Orphan"="before any key"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\F\xf6\xf6] 1700000000
#time=1d9a2b3c4d5e6f7
"DisplayName"="F\xf6\xf6 \"Editor\" \\ \xd834\xdd1e"
"InstallLocation"="C:\\Games\\Foo\\"
@="default text"
  "Escapes"="a\tb\nc\101\x41x\x00e9"
"Expand"=str(2):"%SystemRoot%\\x"
"Multi"=str(7):"one\0two\0"
"Size"=dword:0000040a
"Blob"=hex:01,02,\
  ab,\
	ff
"Wide"=hex(2):25,00,41,00,25,00,00,00
"WideList"=hex(7):61,00,00,00,62,00,00,00,00,00
"Big"=hex(b):00,00,00,00,01,00,00,00
"Four"=hex(4):0a,00,00,00
"None"=hex(0):
"Bad size"=dword:xyz
"Unclosed"="abc
"Utf8"="Caf\xe9, raw é"
stray text

[Software\\Bad\\\xd834] 1700000000
"Lost"="x"
"Lost too"=hex:01,\
  02

[Software\\Classes\\x\[1\]] 1700000000
"Name"="bracket"
"Cut"=hex:01,\
[Software\\After\\Cut] 1
"Kept"=dword:00000001

[Software\\\\Doubled\\Sep\\] 1
"displayname"="first"
"DisplayName"="second"
)REG";

TEST(WineRegistry, ReadsTheTextFormat)
{
    auto parsed = parse_wine_registry(machine_file);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
    const RegistryTree& tree = parsed->tree;
    const char* foo = "software\\microsoft\\windows\\currentversion\\uninstall\\F\xc3\xb6\xc3\xb6";
    ASSERT_TRUE(tree.has_key(foo));
    ASSERT_TRUE(tree.has_key("Software\\Microsoft")) << "ancestors exist";
    EXPECT_EQ(*tree.subkeys("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
        std::vector<std::string> { "F\xc3\xb6\xc3\xb6" });

    auto value = [&](const char* key, const char* name) -> RegistryValue {
        for (const auto& [n, v] : tree.values(key)) {
            if (n == name)
                return v;
        }
        ADD_FAILURE() << "no value " << name;
        return {};
    };
    RegistryValue multi { RegistryType::MultiString, {}, 0, { "one", "two" } };
    RegistryValue wide_list { RegistryType::MultiString, {}, 0, { "a", "b" } };
    struct Case {
        const char* name;
        RegistryValue expected;
    } cases[] = {
        { "DisplayName", RegistryValue::string("F\xc3\xb6\xc3\xb6 \"Editor\" \\ \xf0\x9d\x84\x9e") },
        { "InstallLocation", RegistryValue::string("C:\\Games\\Foo\\") },
        { "", RegistryValue::string("default text") },
        { "Escapes", RegistryValue::string("a\tb\ncAAx\xc3\xa9") }, // octal, \x with and without a following digit
        { "Expand", { RegistryType::ExpandString, "%SystemRoot%\\x", 0, {} } },
        { "Multi", multi },
        { "Size", RegistryValue::dword(0x40a) },
        { "Blob", { RegistryType::Binary, "0102abff", 0, {} } }, // continued over lines
        { "Wide", { RegistryType::ExpandString, "%A%", 0, {} } },
        { "WideList", wide_list },
        { "Big", RegistryValue::qword(1ull << 32) },
        { "Four", RegistryValue::dword(10) },
        { "None", { RegistryType::Binary, "", 0, {} } },
        { "Utf8", RegistryValue::string("Caf\xc3\xa9, raw \xc3\xa9") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(foo, c.name), c.expected) << c.name;
    EXPECT_EQ(tree.values(foo).size(), std::size(cases)) << "the damaged values are left out";

    EXPECT_FALSE(tree.has_key("Software\\Bad")) << "the unreadable key is left out";
    EXPECT_EQ(value("Software\\Classes\\x[1]", "Name"), RegistryValue::string("bracket"))
        << "the values of an unreadable key never land in another";
    EXPECT_EQ(value("Software\\Classes\\x[1]", "Cut"), (RegistryValue { RegistryType::Binary, "01", 0, {} }));
    EXPECT_EQ(value("Software\\After\\Cut", "Kept"), RegistryValue::dword(1)) << "a value cut short does not swallow the next key";
    EXPECT_EQ(tree.values("Software\\Doubled\\Sep"), (RegistryValues { { "DisplayName", RegistryValue::string("second") } }))
        << "empty path components dropped; a repeated name replaces";

    // The orphan, "stray text" and the unreadable key (its lines with it); damaged
    // value data is only found when read.
    EXPECT_EQ(parsed->skipped_lines, 3u);
    EXPECT_EQ(parsed->first_skipped_line, 5u);
}

TEST(WineRegistry, RefusesOtherTextsAndTakesCarriageReturns)
{
    for (const char* text : { "", "REGEDIT4\n[Software\\\\A]\n", "Windows Registry Editor Version 5.00\n" }) {
        auto parsed = parse_wine_registry(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().message(), "not a Wine registry file");
    }
    auto parsed = parse_wine_registry("WINE REGISTRY Version 2\r\n[Software\\\\A] 1\r\n\"V\"=\"x\"\r\n\"H\"=hex:01,\\\r\n  02\r\n");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->tree.values("Software\\A"),
        (RegistryValues { { "V", RegistryValue::string("x") }, { "H", { RegistryType::Binary, "0102", 0, {} } } }));
    EXPECT_EQ(parsed->skipped_lines, 0u);
}

// Text outside escapes is taken as it is only when it is well-formed UTF-8.
TEST(WineRegistry, RawTextIsTakenOnlyAsWellFormedUtf8)
{
    struct Case {
        std::string raw;
        bool readable;
    } cases[] = {
        { "\xC3\xA9", true },
        { "\xF4\x8F\xBF\xBF", true },  // U+10FFFF
        { "\xF5\x80\x80\x80", false }, // past U+10FFFF
        { "\xF8\x80\x80", false },     // no such lead byte
        { "\xE0\x80\x80", false },     // overlong
        { "\xED\xA0\x80", false },     // a surrogate
        { "\xC3", false },             // cut short
        { "\x80", false },
    };
    for (const auto& c : cases) {
        auto parsed = parse_wine_registry("WINE REGISTRY Version 2\n[Software\\\\A] 1\n\"V\"=\"a" + c.raw + "\"\n\"W\"=\"w\"\n");
        ASSERT_TRUE(parsed.ok());
        RegistryValues expected;
        if (c.readable)
            expected.emplace_back("V", RegistryValue::string("a" + c.raw));
        expected.emplace_back("W", RegistryValue::string("w"));
        EXPECT_EQ(parsed->tree.values("Software\\A"), expected) << testing::PrintToString(c.raw);
    }
}

// UTF-16 from escapes and from UTF-16LE data: a pair is one code point; a surrogate
// without its other half (a lone low one too) leaves the value out, never written as it is.
TEST(WineRegistry, ASurrogateWithoutItsOtherHalfLeavesTheValueOut)
{
    struct Case {
        std::string data;
        std::optional<std::string> text;
    } cases[] = {
        { R"("a\xd834\xdd1e")", "a\xf0\x9d\x84\x9e" },
        { "hex(1):61,00,34,d8,1e,dd,00,00", "a\xf0\x9d\x84\x9e" },
        { R"("a\xdc00")", std::nullopt },
        { R"("\xdc00a")", std::nullopt },
        { R"("a\xdfff")", std::nullopt },
        { "hex(1):61,00,00,dc,00,00", std::nullopt },
        { R"("a\xd834")", std::nullopt },
        { R"("a\xd834b")", std::nullopt },
        { R"("\xd834\xd834\xdd1e")", std::nullopt },
        { "hex(1):34,d8,61,00,00,00", std::nullopt },
    };
    for (const auto& c : cases) {
        auto parsed = parse_wine_registry("WINE REGISTRY Version 2\n[Software\\\\A] 1\n\"V\"=" + c.data + "\n\"W\"=\"w\"\n");
        ASSERT_TRUE(parsed.ok());
        RegistryValues expected;
        if (c.text)
            expected.emplace_back("V", RegistryValue::string(*c.text));
        expected.emplace_back("W", RegistryValue::string("w"));
        EXPECT_EQ(parsed->tree.values("Software\\A"), expected) << c.data;
    }
}

// A temporary prefix with both files, and a store document beside it.
class WineOverlay : public testing::Test {
protected:
    void SetUp() override
    {
        prefix = env.root() / "prefix";
        TempEnv::write(prefix / "system.reg", R"(WINE REGISTRY Version 2

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Wine Thing] 1
"DisplayName"="From Wine"
"InstallLocation"="C:\\Wine Thing"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Shared] 1
"DisplayName"="Wine's name"
"Publisher"="Wine's publisher"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Locked] 1
"DisplayName"="Locked in the store"
)");
        TempEnv::write(prefix / "user.reg", "WINE REGISTRY Version 2\n\n[Software\\\\Valve\\\\Steam] 1\n\"SteamPath\"=\"c:/steam\"\n");
        TempEnv::write(env.root() / "registry/HKLM.json", R"({
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\shared": { "DisplayName": "Store's name" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Alpha": { "DisplayName": "Alpha" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Locked": { "@deny": true }
})");
        store.add_overlay(std::make_shared<WineRegistry>(prefix));
    }

    TempEnv env;
    std::filesystem::path prefix;
    RegistryStore store { env.root() / "registry" };
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
};

TEST_F(WineOverlay, ReadsTakeInTheWineFiles)
{
    EXPECT_EQ(store.subkeys(Hive::LocalMachine, uninstall).value(), (std::vector<std::string> { "Alpha", "Locked", "shared", "Wine Thing" }));
    EXPECT_EQ(store.read_string(Hive::LocalMachine, uninstall + "\\wine thing", "displayname"), "From Wine");
    EXPECT_EQ(store.values(Hive::LocalMachine, uninstall + "\\Shared").value(),
        (RegistryValues { { "DisplayName", RegistryValue::string("Store's name") },
            { "Publisher", RegistryValue::string("Wine's publisher") } }))
        << "the store's own value wins; the rest comes from Wine";
    EXPECT_EQ(store.open_key(Hive::LocalMachine, uninstall + "\\Locked").error().message(), "access denied");
    EXPECT_EQ(store.read_string(Hive::CurrentUser, "SOFTWARE\\Valve\\Steam", "SteamPath"), "c:/steam") << "user.reg is HKCU";
    EXPECT_EQ(store.open_key(Hive::CurrentUser, uninstall).error().message(), "registry key not found");

    // All subkeys in one read: the denied one left out, only the named values.
    auto all = store.subkey_values(Hive::LocalMachine, uninstall, { "displayname", "InstallLocation" });
    ASSERT_TRUE(all.ok());
    using Rows = std::vector<std::pair<std::string, RegistryValues>>;
    EXPECT_EQ(all.value(), (Rows { { "Alpha", { { "DisplayName", RegistryValue::string("Alpha") } } }, { "shared", { { "DisplayName", RegistryValue::string("Store's name") } } }, { "Wine Thing", { { "DisplayName", RegistryValue::string("From Wine") }, { "InstallLocation", RegistryValue::string("C:\\Wine Thing") } } } }));
    EXPECT_EQ(store.subkey_values(Hive::LocalMachine, uninstall + "\\Locked").error().message(), "access denied");
}

TEST_F(WineOverlay, WritesNeverReachWineAndReadsAreFresh)
{
    std::string user_before = TempEnv::read(prefix / "user.reg");
    ASSERT_TRUE(store.set_value(Hive::CurrentUser, "SOFTWARE\\Valve\\Steam", "SteamPath", RegistryValue::string("d:/steam")).ok());
    ASSERT_TRUE(store.delete_tree(Hive::LocalMachine, uninstall + "\\Wine Thing").ok());
    EXPECT_EQ(TempEnv::read(prefix / "user.reg"), user_before);
    EXPECT_EQ(store.read_string(Hive::CurrentUser, "SOFTWARE\\Valve\\Steam", "SteamPath"), "d:/steam") << "the store's value first";
    EXPECT_TRUE(store.open_key(Hive::LocalMachine, uninstall + "\\Wine Thing").ok()) << "Wine's key stays";

    RegistryStore once = with_overlays_read_once(store);
    TempEnv::write(prefix / "system.reg", "WINE REGISTRY Version 2\n");
    EXPECT_FALSE(store.open_key(Hive::LocalMachine, uninstall + "\\Wine Thing").ok()) << "nothing cached";
    EXPECT_TRUE(once.open_key(Hive::LocalMachine, uninstall + "\\Wine Thing").ok()) << "read once, kept";
    std::filesystem::remove(prefix / "system.reg");
    EXPECT_EQ(store.subkeys(Hive::LocalMachine, uninstall).value(), (std::vector<std::string> { "Alpha", "Locked", "shared" }));
}

TEST(WineRegistry, DefaultStoreTakesInThePrefix)
{
    TempEnv env;
    EXPECT_EQ(wine_prefix(), env.root() / "home/.wine");
    env.set("WINEPREFIX", (env.root() / "prefix").string());
    EXPECT_EQ(wine_prefix(), env.root() / "prefix");
    env.set("WINEPREFIX", "relative/prefix");
    EXPECT_EQ(wine_prefix(), env.root() / "home/.wine") << "only an absolute prefix counts";

    TempEnv::write(env.root() / "home/.wine/user.reg", "WINE REGISTRY Version 2\n[Software\\\\Valve\\\\Steam] 1\n\"SteamPath\"=\"c:/steam\"\n");
    EXPECT_EQ(RegistryStore::open_default().read_string(Hive::CurrentUser, "Software\\Valve\\Steam", "SteamPath"), "c:/steam");
    EXPECT_FALSE(RegistryStore(RegistryStore::default_directory()).read_string(Hive::CurrentUser, "Software\\Valve\\Steam", "SteamPath"))
        << "a store made from a folder alone has no overlay";
}

} // namespace
} // namespace vendelo::platform
