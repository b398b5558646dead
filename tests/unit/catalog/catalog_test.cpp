// Reading the catalog: the built-in text, catalog.velk taking its place, the skip
// rules of entries, and the placeholder roots.
#include "catalog/builtin_catalog.h"
#include "catalog/catalog.h"
#include "catalog/roots.h"
#include "platform/registry_store.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vendelo::catalog {
namespace {

using test::TempEnv;

const CatalogEntry* find(const Catalog& catalog, std::string_view id)
{
    auto it = std::find_if(catalog.begin(), catalog.end(), [&](const CatalogEntry& e) { return e.id == id; });
    return it == catalog.end() ? nullptr : &*it;
}

TEST(BuiltinCatalog, HoldsTwelveGamesThenSeventeenApps)
{
    Catalog catalog = parse_catalog(builtin_catalog_text());
    // 12 games and 17 apps. A changed number of built-in entries also has to be carried into the
    // id list below and into the 29s of the LoadCatalog test, which use that number to recognise
    // the built-in text.
    ASSERT_EQ(catalog.size(), 29u);
    for (size_t i = 0; i < catalog.size(); ++i)
        EXPECT_EQ(catalog[i].type, i < 12 ? TitleType::Game : TitleType::App) << catalog[i].id;
    std::vector<std::string> ids;
    for (const auto& e : catalog)
        ids.push_back(e.id);
    // Compares the order as well as the ids, so moving an entry within its section fails here too.
    EXPECT_EQ(ids, (std::vector<std::string> { "valorant", "minecraft", "cs2", "hoi4", "geometrydash", "genshinimpact", "cyberpunk2077", "dota2", "fortnite", "leagueoflegends", "apexlegends", "roblox", "vendelo", "steam", "epicgames", "discord", "chrome", "edge", "firefox", "brave", "opera", "spotify", "telegram", "vscode", "notion", "figma", "blender", "chatgpt", "claude" }));
}

TEST(BuiltinCatalog, EntriesCarryTheirFields)
{
    Catalog catalog = parse_catalog(builtin_catalog_text());
    const CatalogEntry* valorant = find(catalog, "valorant");
    // Ends the test before the null pointer of a missing entry is used.
    ASSERT_TRUE(valorant);
    EXPECT_EQ(valorant->name, "VALORANT");
    EXPECT_EQ(valorant->gradient_bottom, "#fc4c44");
    EXPECT_EQ(valorant->gradient_top, "#ff9386");
    EXPECT_EQ(valorant->exe, (std::vector<std::string> { "VALORANT.exe", "VALORANT-Win64-Shipping.exe", "RiotClientServices.exe" }));
    EXPECT_EQ(valorant->paths, (std::vector<std::string> { "{pf}/Riot Games/VALORANT/live/VALORANT.exe", "{pf86}/Riot Games/VALORANT/live/VALORANT.exe" }));

    const CatalogEntry* vendelo = find(catalog, "vendelo");
    ASSERT_TRUE(vendelo);
    // An entry may have no paths at all and be described by its exe names alone.
    EXPECT_TRUE(vendelo->paths.empty());
    EXPECT_EQ(vendelo->exe, (std::vector<std::string> { "Vendelo.exe", "vendelo.exe" }));

    const CatalogEntry* lol = find(catalog, "leagueoflegends");
    ASSERT_TRUE(lol);
    EXPECT_EQ(lol->exe, (std::vector<std::string> { "LeagueClient.exe", "League of Legends.exe" }));
    EXPECT_EQ(find(catalog, "cs2")->name, "Counter-Strike 2");
    // A star may stand for part of a folder name; parsing keeps it and the placeholder as written.
    EXPECT_EQ(find(catalog, "blender")->paths, (std::vector<std::string> { "{pf}/Blender Foundation/Blender */blender.exe" }));
    EXPECT_EQ(find(catalog, "roblox")->paths.front(), "{localappdata}/Roblox/Versions/version-*/RobloxPlayerBeta.exe");
    EXPECT_EQ(find(catalog, "claude")->paths.size(), 3u);
    EXPECT_EQ(find(catalog, "dota2")->gradient_bottom, "#901711");
    // every entry has two colours of the form "#" + six hex digits and at least one exe
    for (const auto& e : catalog) {
        EXPECT_EQ(e.gradient_bottom.size(), 7u) << e.id;
        EXPECT_EQ(e.gradient_top.size(), 7u) << e.id;
        EXPECT_FALSE(e.exe.empty()) << e.id;
    }
}

// One entry body and whether the parser should keep it.
struct SkipCase {
    const char* label;
    const char* entry_lines; // under "games\n  x\n"
    bool kept;
    // Compared for kept entries alone, so rows that expect a skip leave it at 0.
    size_t exe_count = 0;
};

class EntrySkipRules : public testing::TestWithParam<SkipCase> {};

TEST_P(EntrySkipRules, KeepsOrSkips)
{
    const auto& c = GetParam();
    // The lines of a row are indented by four spaces to become members of x. With no lines, x has
    // nothing below it and is skipped.
    std::string text = std::string("games\n  x\n") + c.entry_lines;
    Catalog catalog = parse_catalog(text);
    ASSERT_EQ(catalog.size(), c.kept ? 1u : 0u) << text;
    if (c.kept) {
        EXPECT_EQ(catalog[0].exe.size(), c.exe_count);
    }
}

// An entry needs a text name, which may be empty, a type of GAME or APP in either case, and a
// gradient list whose first two items are texts; a third colour does no harm. exe is treated more
// leniently: in the list x.exe, 5 the number is dropped and one name is left, and a single text
// instead of a list gives no names but keeps the entry.
INSTANTIATE_TEST_SUITE_P(Catalog, EntrySkipRules,
    testing::Values(
        SkipCase { "well formed", "    name X\n    type GAME\n    gradient\n      - \"#111111\"\n      - \"#222222\"\n    exe\n      - x.exe\n      - 5\n", true, 1 },
        SkipCase { "lower-case type", "    name X\n    type app\n    gradient\n      - a\n      - b\n", true },
        SkipCase { "unknown type", "    name X\n    type TOOL\n    gradient\n      - a\n      - b\n", false },
        SkipCase { "no type", "    name X\n    gradient\n      - a\n      - b\n", false },
        SkipCase { "name not a string", "    name 5\n    type GAME\n    gradient\n      - a\n      - b\n", false },
        SkipCase { "empty name accepted", "    name \"\"\n    type GAME\n    gradient\n      - a\n      - b\n", true },
        SkipCase { "one colour", "    name X\n    type GAME\n    gradient\n      - a\n", false },
        SkipCase { "second colour a number", "    name X\n    type GAME\n    gradient\n      - a\n      - 5\n", false },
        SkipCase { "gradient a text", "    name X\n    type GAME\n    gradient a\n", false },
        SkipCase { "three colours", "    name X\n    type GAME\n    gradient\n      - a\n      - b\n      - c\n", true },
        SkipCase { "exe a single string", "    name X\n    type GAME\n    gradient\n      - a\n      - b\n    exe x.exe\n", true, 0 },
        SkipCase { "empty object", "", false }),
    [](const auto& info) {
        // GoogleTest allows just letters, digits and underscores in these names, so "lower-case
        // type" becomes "lower_case_type". Two labels that differ in punctuation alone would
        // collide.
        std::string name = info.param.label;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(Catalog, EntryThatIsNotAnObjectIsSkipped)
{
    // The scalar x is passed over without stopping the parse, so y after it is still read. A
    // section that is itself a scalar, as in "apps 5", adds nothing.
    Catalog catalog = parse_catalog("games\n  x 1\n  y\n    name Y\n    type GAME\n    gradient\n      - a\n      - b\napps 5\n");
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0].id, "y");
}

TEST(Catalog, SameIdInBothSectionsGivesTwoEntries)
{
    // Ids are not made unique across sections, so code that looks one up by id alone may find
    // either kind; here the game comes first.
    Catalog catalog = parse_catalog("apps\n  z\n    name A\n    type APP\n    gradient\n      - a\n      - b\ngames\n  z\n    name G\n    type GAME\n    gradient\n      - a\n      - b\n");
    ASSERT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog[0].name, "G"); // games first, whatever the text order
    EXPECT_EQ(catalog[1].name, "A");
}

TEST(LoadCatalog, FileTakesThePlaceOfTheBuiltInText)
{
    TempEnv env;
    auto dir = env.custom_dir();
    struct Case {
        const char* label;
        std::optional<std::string> file; // nothing: no file
        size_t expected;
    } cases[] = {
        { "no file", std::nullopt, 29 },
        { "blank file", std::string("  \n\n\t\r\n"), 29 },
        { "blank with wide spaces", std::string("\xe3\x80\x80\n\xe2\x80\xa8 \n"), 29 },
        { "white space before a game", std::string("\n \n\xe3\x80\x80\ngames\n  x\n    name X\n    type GAME\n    gradient\n      - a\n      - b\n"), 1 },
        { "empty file", std::string(""), 29 },
        { "not UTF-8", std::string("games\n  x\n    name \xff\xfe\n    type GAME\n    gradient\n      - a\n      - b\n"), 29 },
        { "one game, no apps", std::string("games\n  x\n    name X\n    type GAME\n    gradient\n      - a\n      - b\n"), 1 },
        { "present but wrong", std::string("hello world\n"), 0 },
        { "games 1", std::string("games 1\n"), 0 },
    };
    for (const auto& c : cases) {
        // Clears the file of the previous row; otherwise the row without a file would read old
        // text. Removing a file that does not exist is not an error.
        std::filesystem::remove(dir / "catalog.velk");
        if (c.file)
            TempEnv::write(dir / "catalog.velk", *c.file);
        EXPECT_EQ(load_catalog(dir).size(), c.expected) << c.label;
    }
    EXPECT_EQ(load_catalog(std::nullopt).size(), 29u) << "custom folder unknown";
    // a folder named catalog.velk cannot be read as text
    std::filesystem::remove(dir / "catalog.velk");
    // Works because the file of that name was removed just before; a directory cannot be created
    // over it.
    std::filesystem::create_directories(dir / "catalog.velk");
    EXPECT_EQ(load_catalog(dir).size(), 29u);
}

TEST(CatalogRoots, EnvironmentAndFallbacks)
{
    TempEnv env;
    platform::RegistryStore registry(env.root() / "registry");
    // With neither program folder variable taking effect, pf and pf86 fall back to the usual
    // Windows paths, while the two appdata folders come from the environment.
    CatalogRoots roots = resolve_catalog_roots(&registry);
    EXPECT_EQ(roots.pf, "C:\\Program Files");
    EXPECT_EQ(roots.pf86, "C:\\Program Files (x86)");
    EXPECT_EQ(roots.appdata, (env.root() / "appdata").string());
    EXPECT_EQ(roots.localappdata, (env.root() / "localappdata").string());
    EXPECT_EQ(roots.steam, "");
    // Without a Steam folder this stays empty too, rather than becoming a bare
    // "\steamapps\common".
    EXPECT_EQ(roots.steam_common, "");

    env.set("PROGRAMFILES", "/opt/pf");
    env.set("PROGRAMFILES(X86)", ""); // set but empty is the empty text
    env.unset("APPDATA");
    env.set("LOCALAPPDATA", "bad\xff");
    // Nothing is remembered from the first call: the changed variables show up at once. Missing
    // appdata folders have no fixed fallback as pf has, so they become empty text.
    roots = resolve_catalog_roots(&registry);
    EXPECT_EQ(roots.pf, "/opt/pf");
    EXPECT_EQ(roots.pf86, "");
    EXPECT_EQ(roots.appdata, "");
    EXPECT_EQ(roots.localappdata, "") << "not UTF-8 counts as missing";
}

// The sources are added from the weakest to the strongest and left in place, so each new answer
// shows which one wins: the registry value, then the Steam folder in the home directory, then
// Steam under pf86.
TEST(CatalogRoots, SteamFolder)
{
    TempEnv env;
    platform::RegistryStore registry(env.root() / "registry");

    // pf86\Steam through the drive map
    std::filesystem::create_directories(env.drive_c() / "Program Files (x86)" / "Steam");
    // The folder is found on disk under the mapped drive, but the root is returned in its Windows
    // form.
    EXPECT_EQ(resolve_catalog_roots(&registry).steam, "C:\\Program Files (x86)\\Steam");

    // the Linux Steam folder comes before it
    std::filesystem::create_directories(env.root() / "home" / ".steam" / "steam");
    EXPECT_EQ(resolve_catalog_roots(&registry).steam, (env.root() / "home" / ".steam" / "steam").string());

    // an empty SteamPath does not count; a set one wins, "/" made "\"
    ASSERT_TRUE(registry.set_value(platform::Hive::CurrentUser, "SOFTWARE\\Valve\\Steam", "SteamPath", platform::RegistryValue::string("")).ok());
    EXPECT_EQ(resolve_catalog_roots(&registry).steam, (env.root() / "home" / ".steam" / "steam").string());
    // Key and value name are in lower case on purpose: registry names ignore case, so this
    // replaces the empty SteamPath set above.
    ASSERT_TRUE(registry.set_value(platform::Hive::CurrentUser, "software\\valve\\steam", "steampath", platform::RegistryValue::string("c:/program files (x86)/steam")).ok());
    CatalogRoots roots = resolve_catalog_roots(&registry);
    EXPECT_EQ(roots.steam, "c:\\program files (x86)\\steam");
    EXPECT_EQ(roots.steam_common, "c:\\program files (x86)\\steam\\steamapps\\common");
    // Expansion inserts the root as it is and leaves the pattern's slashes alone, so the result
    // mixes both kinds.
    EXPECT_EQ(expand_path_placeholders(roots, "{steam}/Steam.exe"), "c:\\program files (x86)\\steam/Steam.exe");

    // a value of another type is not a string value
    ASSERT_TRUE(registry.set_value(platform::Hive::CurrentUser, "SOFTWARE\\Valve\\Steam", "SteamPath", platform::RegistryValue::dword(1)).ok());
    EXPECT_EQ(resolve_catalog_roots(&registry).steam, (env.root() / "home" / ".steam" / "steam").string());
}

TEST(ExpandPlaceholders, OrderAndUnknownBraces)
{
    // The values are given in member order: pf, pf86, appdata, localappdata, steam, steam_common.
    // Short distinct texts make a mixed-up placeholder visible.
    CatalogRoots roots { "PF", "PF86", "AD", "LAD", "ST", "ST\\steamapps\\common" };
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        { "{pf}/a", "PF/a" },
        { "{pf86}/a", "PF86/a" },
        { "{steam_common}/Geometry Dash/GeometryDash.exe", "ST\\steamapps\\common/Geometry Dash/GeometryDash.exe" },
        { "{localappdata}/x/{appdata}", "LAD/x/AD" },
        { "{home}/x", "{home}/x" },
        { "{pf}{pf}", "PFPF" },
        { "{PF}/x", "{PF}/x" },
        { "a/*/b", "a/*/b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand_path_placeholders(roots, c.pattern), c.expected) << c.pattern;
    CatalogRoots empty {};
    // A known placeholder with an empty root is still replaced, by nothing. The result then begins
    // with "/", so it reads as a path from the file system root.
    EXPECT_EQ(expand_path_placeholders(empty, "{steam_common}/Geometry Dash/GeometryDash.exe"), "/Geometry Dash/GeometryDash.exe");
}

} // namespace
} // namespace vendelo::catalog
