// The records' JSON forms: the bridge's reading rules and get_library's writing.
#include "library/item.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vendelo::library {
namespace {

// Repeated keys are kept so that read_json can see and refuse them. A text that does not parse
// fails the test and gives a default Json, so the caller still gets a value.
Json parse(std::string_view text)
{
    auto json = parse_json_keeping_duplicates(text);
    EXPECT_TRUE(json.ok()) << text;
    return json.ok() ? json.value() : Json();
}

// Holds just the required members. It must end in the closing brace, because ReadingRules inserts
// further members right before its last character.
const char* minimal_item = R"({"id":"a","name":"A","type":"GAME","gradient":["#1","#2"],"installPath":"/x","addedAt":5})";

TEST(ItemJson, DefaultsOfAMinimalItem)
{
    auto item = read_json<Item>(parse(minimal_item));
    ASSERT_TRUE(item.ok()) << item.error().message();
    EXPECT_EQ(item->source, "");
    EXPECT_FALSE(item->hidden);
    EXPECT_TRUE(item->auto_update);
    EXPECT_TRUE(item->installed);
    EXPECT_EQ(item->version, "");
    EXPECT_FALSE(item->icon_path);
    EXPECT_FALSE(item->last_launched);
    EXPECT_EQ(item->added_at, 5);
    // Optional members without a value, such as iconPath and lastLaunched, are left out and not
    // written as null, while the defaulted ones are written out. The comparison is on text, so key
    // order counts too.
    EXPECT_EQ(serialize_item(*item).dump(),
        R"({"id":"a","name":"A","type":"GAME","gradient":["#1","#2"],"installPath":"/x","source":"","hidden":false,"addedAt":5,"installed":true,"autoUpdate":true,"version":""})");
}

// An empty error_part asks for a refusal with any message, since searching for an empty text
// succeeds at position 0. A null pointer asks for acceptance.
struct ReadCase {
    const char* label;
    std::string json;
    const char* error_part; // nullptr: accepted
};

TEST(ItemJson, ReadingRules)
{
    // Puts the member before the closing brace: the end of the text turns from "addedAt":5} into
    // "addedAt":5,"hidden":null} for the hidden case.
    auto with = [](std::string member) {
        std::string s = minimal_item;
        s.insert(s.size() - 1, "," + member);
        return s;
    };
    // A record may also come as an array in field order. There addedAt is the 15th value, so 15
    // values are enough and the later fields take their defaults, 5 are too few, and 20 are one
    // more than the fields there are. Null is accepted for the optional paths but refused for
    // members that merely have a default, such as source. 9223372036854775808 is one above the
    // largest 64-bit signed value.
    ReadCase cases[] = {
        { "one colour", R"({"id":"a","name":"A","type":"GAME","gradient":["#1"],"installPath":"/x","addedAt":5})", "invalid length 1" },
        { "three colours", R"({"id":"a","name":"A","type":"GAME","gradient":["#1","#2","#3"],"installPath":"/x","addedAt":5})", "invalid length 3" },
        { "lower-case type", R"({"id":"a","name":"A","type":"game","gradient":["#1","#2"],"installPath":"/x","addedAt":5})", "unknown variant" },
        { "no installPath", R"({"id":"a","name":"A","type":"GAME","gradient":["#1","#2"],"addedAt":5})", "missing field `installPath`" },
        { "addedAt fraction", R"({"id":"a","name":"A","type":"GAME","gradient":["#1","#2"],"installPath":"/x","addedAt":1.5})", "" },
        { "addedAt exponent", R"({"id":"a","name":"A","type":"GAME","gradient":["#1","#2"],"installPath":"/x","addedAt":1e3})", "" },
        { "addedAt above i64", R"({"id":"a","name":"A","type":"GAME","gradient":["#1","#2"],"installPath":"/x","addedAt":9223372036854775808})", "" },
        { "addedAt negative", R"({"id":"a","name":"A","type":"GAME","gradient":["#1","#2"],"installPath":"/x","addedAt":-5})", nullptr },
        { "duplicate id", R"({"id":"a","id":"b","name":"A","type":"GAME","gradient":["#1","#2"],"installPath":"/x","addedAt":5})", "duplicate field `id`" },
        { "unknown key", with(R"("colour":"red")"), nullptr },
        { "null optional path", with(R"("iconPath":null)"), nullptr },
        { "null source", with(R"("source":null)"), "invalid type: null" },
        { "null hidden", with(R"("hidden":null)"), "invalid type: null" },
        { "null version", with(R"("version":null)"), "invalid type: null" },
        { "transform without y", with(R"("logoTransform":{"scale":1,"x":0})"), "missing field `y`" },
        { "transform with extra key", with(R"("logoTransform":{"scale":1,"x":0,"y":0,"rotate":5})"), nullptr },
        { "transform fractions", with(R"("logoTransform":{"scale":1.25,"x":-12,"y":0.5})"), nullptr },
        { "positional 15", R"(["a","A","APP",["#1","#2"],"/x","",false,null,null,null,null,null,null,null,7])", nullptr },
        { "positional 5", R"(["a","A","APP",["#1","#2"],"/x"])", "invalid length" },
        { "positional 20", R"(["a","A","APP",["#1","#2"],"/x","",false,null,null,null,null,null,null,null,7,null,true,true,"",1])", "invalid length 20" },
        { "positional null source", R"(["a","A","APP",["#1","#2"],"/x",null,false,null,null,null,null,null,null,null,7])", "invalid type: null" },
        { "not a record", R"("a")", "invalid type" },
    };
    for (const auto& c : cases) {
        auto item = read_json<Item>(parse(c.json));
        if (!c.error_part) {
            EXPECT_TRUE(item.ok()) << c.label << ": " << (item.ok() ? "" : item.error().message());
        } else {
            // Stops the test here on a wrongly accepted record, before the next line asks it for
            // an error.
            ASSERT_FALSE(item.ok()) << c.label;
            EXPECT_NE(item.error().message().find(c.error_part), std::string::npos) << c.label << ": " << item.error().message();
        }
    }
}

TEST(SettingsJson, ReadingRules)
{
    auto s = read_json<Settings>(parse(R"({"language":"de","autoDetect":false,"defaultCollection":"games","installerTheme":"adaptive","theme":"dark"})"));
    ASSERT_TRUE(s.ok()) << s.error().message();
    EXPECT_TRUE(s->auto_install_updates);
    // A default-built Settings is written with version 1, as KeyOrderAndOptionals shows, so the 0
    // sets a record without the member apart from a new one.
    EXPECT_EQ(s->settings_version, 0) << "missing settingsVersion reads as 0";
    auto missing = read_json<Settings>(parse(R"({"autoDetect":false,"defaultCollection":"games","installerTheme":"adaptive","theme":"dark"})"));
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message().find("`language`"), std::string::npos);
    // Leaving the flag out is fine and gives true, as above; an explicit null is refused.
    auto null_flag = read_json<Settings>(parse(R"({"language":"de","autoDetect":false,"defaultCollection":"g","installerTheme":"a","theme":"d","autoInstallUpdates":null})"));
    EXPECT_FALSE(null_flag.ok());
    // The array follows the order of the written keys: the sixth value is autoInstallUpdates and
    // the seventh settingsVersion.
    auto positional = read_json<Settings>(parse(R"(["en",true,"all","standard","default",false,3])"));
    ASSERT_TRUE(positional.ok());
    EXPECT_FALSE(positional->auto_install_updates);
    EXPECT_EQ(positional->settings_version, 3);
}

// Letter case counts, and a number is not taken as an index into the types.
TEST(ItemTypeJson, ExactTextsOnly)
{
    EXPECT_EQ(read_json<ItemType>(Json("GAME")).value(), ItemType::Game);
    EXPECT_EQ(read_json<ItemType>(Json("APP")).value(), ItemType::App);
    EXPECT_FALSE(read_json<ItemType>(Json("App")).ok());
    EXPECT_FALSE(read_json<ItemType>(Json(1)).ok());
}

TEST(LibraryJson, KeyOrderAndOptionals)
{
    LibraryData library;
    Item item;
    item.id = "x";
    item.name = "X";
    item.type = ItemType::App;
    item.gradient = { "#a", "#b" };
    item.install_path = "/p";
    item.source = "store";
    item.icon_path = "/i.png";
    item.sound_path = "/s.mp3";
    // JSON has no form for NaN, so the scale is written as null. The whole number -2 is stored as
    // a floating value and comes out as -2.0.
    item.icon_transform = ImageTransform { std::nan(""), 1.5, -2 };
    item.added_at = -3;
    item.last_launched = 9;
    item.version = "1.2";
    library.items.push_back(item);
    // Compares the whole text, which fixes the key order: addedAt comes after the paths and
    // transforms, and optionals left unset do not appear at all.
    EXPECT_EQ(serialize_library_data(library),
        R"({"settings":{"language":"en","autoDetect":true,"defaultCollection":"all","installerTheme":"standard","theme":"default","autoInstallUpdates":true,"settingsVersion":1},)"
        R"("items":[{"id":"x","name":"X","type":"APP","gradient":["#a","#b"],"installPath":"/p","source":"store","hidden":false,"iconPath":"/i.png","soundPath":"/s.mp3",)"
        R"("iconTransform":{"scale":null,"x":1.5,"y":-2.0},"addedAt":-3,"lastLaunched":9,"installed":true,"autoUpdate":true,"version":"1.2"}]})");
}

// Equal addedAt keep the order they came in, whether or not anything has to move.
TEST(ListOps, SortByAddedAtIsStable)
{
    // Covers an empty list, a single item, lists already in order, one with all keys equal, and
    // unsorted ones with repeated and negative keys.
    const std::vector<std::vector<std::int64_t>> cases = {
        {},
        { 5 },
        { 1, 2, 2, 3 },
        { 3, 1, 2, 1, 3, 2, 1 },
        { 9, 9, 9, 9 },
        { -4, 7, -4, 0, 7, 7, -9 },
    };
    for (const auto& added : cases) {
        std::vector<Item> items;
        for (size_t i = 0; i < added.size(); ++i) {
            Item item;
            // The id records the starting position, so two swapped equals can be told apart. For
            // 3, 1, 2, 1, 3, 2, 1 the order must become item1, item3, item6, item2, item5, item0,
            // item4.
            item.id = "item" + std::to_string(i);
            item.added_at = added[i];
            items.push_back(item);
        }
        std::vector<Item> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [](const Item& a, const Item& b) { return a.added_at < b.added_at; });
        sort_by_added_at(items);
        EXPECT_EQ(items, expected) << added.size() << " items";
    }
}

TEST(ListOps, ReplaceFirstRemoveAll)
{
    LibraryData library;
    // The id "a" occurs twice on purpose: a replace must touch the first and leave the second,
    // while a remove must take both.
    for (const char* id : { "a", "b", "a" }) {
        Item item;
        item.id = id;
        item.name = "old";
        library.items.push_back(item);
    }
    Item replacement;
    replacement.id = "a";
    replacement.name = "new";
    replace_item_by_id(library, replacement);
    EXPECT_EQ(library.items[0].name, "new");
    EXPECT_EQ(library.items[2].name, "old");
    replacement.id = "c";
    // No item has the id "c", so this one is appended and the list grows from three to four.
    replace_item_by_id(library, replacement);
    ASSERT_EQ(library.items.size(), 4u);
    EXPECT_EQ(library.items[3].id, "c");
    remove_item_by_id(library, "a");
    ASSERT_EQ(library.items.size(), 2u);
    EXPECT_EQ(library.items[0].id, "b");
    EXPECT_EQ(library.items[1].id, "c");
    // An id that is not there changes nothing.
    remove_item_by_id(library, "zzz");
    EXPECT_EQ(library.items.size(), 2u);
}

} // namespace
} // namespace vendelo::library
