// Matching a program to a catalog entry: the three rules and their order.
#include "catalog/builtin_catalog.h"
#include "catalog/match.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

namespace vendelo::catalog {
namespace {

using test::TempEnv;

TEST(CatalogMatch, RulesOnTheBuiltInCatalog)
{
    TempEnv env;
    env.set("PROGRAMFILES", "C:\\Program Files");
    Catalog catalog = parse_catalog(builtin_catalog_text());
    struct Case {
        const char* name;
        const char* path;
        const char* expected; // nullptr: no match
    } cases[] = {
        { "whatever", "D:\\Games\\Valorant\\VALORANT.EXE", "valorant" },                     // rule 1, case ignored
        { "whatever", "/home/u/Games/cs2.exe", "cs2" },                                      // rule 1 with "/"
        { "whatever", "C:\\Program Files\\Riot Games\\VALORANT\\", "valorant" },             // rule 2
        { "whatever", "C:\\Program Files\\Riot Games\\VALORANT", "valorant" },               // trailing separator makes no difference
        { "whatever", "c:/program files/riot games/valorant", "valorant" },                  // "/" and case
        { "whatever", "C:\\Program Files\\Riot Games", "valorant" },                         // fits valorant and lol: earlier wins
        { "Whatever", "C:\\Program Files\\Riot Games\\VALORANT\\live\\Other.exe", nullptr }, // full expansion: rule 2 needs more after it
        { "Counter Strike 2", "D:\\Games\\CS\\", "cs2" },                                    // rule 3
        { "x", "D:\\x\\launcher.exe", "genshinimpact" },                                     // games before apps
        { "Vendelo", "", "vendelo" },                                                        // no paths, found by name
        { "", "", nullptr },
        { "!!!", "D:\\nothing", nullptr },
        { "VALORANT", "C:\\Program Files\\Riot Games\\VALORANT\\live\\Other.exe", "valorant" }, // rule 3 after rule 2 fails
        { "Blender", "C:\\Program Files\\Blender Foundation", "blender" },                      // prefix before the "*"
        { "x", "C:\\Program Files\\Blender Foundation\\Blender 4.2", nullptr },                 // "*" inside the prefix never fits
        { "x", ".exe", nullptr },                                                               // only 4 bytes but no name: no exe lists it
    };
    for (const auto& c : cases) {
        const CatalogEntry* entry = catalog_match_entry(catalog, nullptr, c.name, c.path);
        if (!c.expected) {
            EXPECT_EQ(entry, nullptr) << c.name << " / " << c.path << " -> " << (entry ? entry->id : "");
        } else {
            EXPECT_TRUE(entry && entry->id == c.expected) << c.name << " / " << c.path << " -> " << (entry ? entry->id : "null");
        }
    }
}

TEST(CatalogMatch, EarlierRuleWinsOverEarlierEntry)
{
    TempEnv env;
    Catalog catalog = parse_catalog(
        "games\n"
        "  first\n    name Alpha\n    type GAME\n    gradient\n      - a\n      - b\n"
        "  second\n    name Beta\n    type GAME\n    gradient\n      - a\n      - b\n    exe\n      - Alpha.exe\n");
    const CatalogEntry* entry = catalog_match_entry(catalog, nullptr, "Alpha", "/x/alpha.exe");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->id, "second");
}

TEST(CatalogMatch, UnicodeNamesAndSerialisation)
{
    TempEnv env;
    Catalog catalog = parse_catalog("apps\n  strasse\n    name Straße Ⅻ\n    type APP\n    gradient\n      - \"#010203\"\n      - \"#040506\"\n");
    const CatalogEntry* entry = catalog_match_entry(catalog, nullptr, "STRASSE-ⅻ", "");
    EXPECT_EQ(entry, nullptr) << "ß lower-cases to itself, not to ss";
    entry = catalog_match_entry(catalog, nullptr, "straße ⅻ!", "");
    ASSERT_TRUE(entry);
    EXPECT_EQ(serialize_catalog_match(entry), R"({"id":"strasse","name":"Straße Ⅻ","type":"APP","gradient":["#010203","#040506"]})");
    EXPECT_EQ(serialize_catalog_match(nullptr), "null");
}

} // namespace
} // namespace vendelo::catalog
