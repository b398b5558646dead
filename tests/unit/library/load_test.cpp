// Loading the library: detected titles merged with stored items, linking to the
// catalog, duplicate paths, install state, sounds and order.
#include "library/library_file.h"
#include "library/library_load.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vendelo::library {
namespace {

using test::TempEnv;
namespace fs = std::filesystem;

// Three games and two apps; only "found" and "discord_like" paths can exist.
const char* test_catalog =
    "games\n"
    "  nothere\n    name Not Here\n    type GAME\n    gradient\n      - \"#000001\"\n      - \"#000002\"\n    paths\n      - \"{pf}/Nope/x.exe\"\n"
    "  other\n    name Other Game\n    type GAME\n    gradient\n      - \"#000003\"\n      - \"#000004\"\n    exe\n      - other.exe\n"
    "  found\n    name Found Game\n    type GAME\n    gradient\n      - \"#000005\"\n      - \"#000006\"\n    paths\n      - \"{pf}/Found/found.exe\"\n"
    "apps\n"
    "  discord\n    name Discord\n    type APP\n    gradient\n      - \"#4456fc\"\n      - \"#86a2ff\"\n    exe\n      - Discord.exe\n    paths\n      - \"{localappdata}/Discord/app-*/Discord.exe\"\n"
    "  tool\n    name Tool\n    type APP\n    gradient\n      - \"#000007\"\n      - \"#000008\"\n";

class Loading : public testing::Test {
protected:
    void SetUp() override
    {
        dir = env.custom_dir();
        TempEnv::write(dir / "catalog.velk", test_catalog);
        found_path = (env.drive_c() / "Program Files/Found/found.exe").string();
        TempEnv::write(found_path);
    }

    Item stored(std::string id, std::string name, std::string path, std::int64_t added_at, std::string source = "")
    {
        Item item;
        item.id = std::move(id);
        item.name = std::move(name);
        item.type = ItemType::App;
        item.gradient = { "#aaaaaa", "#bbbbbb" };
        item.install_path = std::move(path);
        item.source = std::move(source);
        item.added_at = added_at;
        return item;
    }

    void store(const std::vector<Item>& items, Settings settings = default_settings())
    {
        auto text = library_text(settings, items);
        ASSERT_TRUE(text.ok()) << text.error().message();
        TempEnv::write(dir / "data.velk", text.value());
    }

    LibraryData load()
    {
        auto library = load_library(dir, nullptr);
        EXPECT_TRUE(library.ok());
        return library.ok() ? library.value() : LibraryData {};
    }

    static const Item* find(const LibraryData& library, std::string_view id)
    {
        auto it = std::find_if(library.items.begin(), library.items.end(), [&](const Item& i) { return i.id == id; });
        return it == library.items.end() ? nullptr : &*it;
    }

    TempEnv env;
    fs::path dir;
    std::string found_path;
};

TEST_F(Loading, WithoutDataVelkOnlyTheDetectedTitles)
{
    LibraryData library = load();
    EXPECT_EQ(library.settings, default_settings());
    ASSERT_EQ(library.items.size(), 1u);
    const Item& item = library.items[0];
    EXPECT_EQ(item.id, "found");
    EXPECT_EQ(item.install_path, found_path);
    EXPECT_EQ(item.source, "catalog");
    EXPECT_EQ(item.added_at, 3) << "the position over the whole catalog";
    EXPECT_TRUE(item.installed);
    EXPECT_EQ(item.gradient[0], "#000005");
}

TEST_F(Loading, StoredEntryDecoratesADetectedTitle)
{
    Item s = stored("found", "Renamed", "/stored/elsewhere.exe", 50, "registry");
    s.hidden = true;
    s.logo_path = "/logo.png";
    s.version = "9";
    store({ s });
    LibraryData library = load();
    ASSERT_EQ(library.items.size(), 1u);
    const Item& item = library.items[0];
    EXPECT_EQ(item.name, "Renamed");
    EXPECT_TRUE(item.hidden);
    EXPECT_EQ(item.logo_path, "/logo.png");
    EXPECT_EQ(item.added_at, 50);
    EXPECT_EQ(item.install_path, found_path) << "detection's path";
    EXPECT_EQ(item.source, "catalog");
    EXPECT_EQ(item.version, "");
}

// Paths are compared as the file system sees them (drive letters through the drive
// map), case and trailing separators aside. A folder contains only what lies below
// its separator: a sibling whose name merely starts with the folder's name is
// another item, and dropping it would lose it at the next save.
TEST_F(Loading, DuplicateAndContainedPathsAreDropped)
{
    std::string upper = found_path;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    struct Case {
        const char* id;
        std::string path;
        std::int64_t added_at;
        bool kept;
    } cases[] = {
        { "hand1", upper + "/", 10, false },              // the detected path
        { "foo_file", "C:/Games/Foo/foo.exe", 20, true }, // first in (addedAt, id) order
        { "foo_folder", "c:\\games\\foo", 30, false },    // its folder, in other case and separators
        { "inside_detected", found_path + "/sub", 40, false },
        { "by_letter", "C:\\Program Files\\Found\\found.exe", 10, false }, // the detected file, by drive letter
        { "inside_by_letter", "c:/PROGRAM FILES/found/found.exe/x", 20, false },
        { "mapped_a", "C:\\Apps\\A", 30, true },
        { "mapped_b", (env.drive_c() / "Apps/A/").string(), 40, false }, // the same folder, named on the host
        { "t_foo", "/t/foo", 10, true },
        { "t_foobar", "/t/foobar/run.exe", 20, true },
        { "u_quxbaz", "/u/quxbaz/run.exe", 10, true },
        { "u_qux", "/u/qux", 20, true },
        { "t_foo_dot", "/t/foo.d/run.exe", 30, true },
    };
    std::vector<Item> items;
    for (const auto& c : cases)
        items.push_back(stored(c.id, c.id, c.path, c.added_at));
    store(items);
    LibraryData library = load();
    for (const auto& c : cases) {
        EXPECT_EQ(find(library, c.id) != nullptr, c.kept) << c.id;
        // What is not listed stays at hand, as stored, for the next save.
        auto unlisted = std::find_if(library.unlisted.begin(), library.unlisted.end(), [&](const Item& i) { return i.id == c.id; });
        EXPECT_EQ(unlisted == library.unlisted.end(), c.kept) << c.id;
        if (unlisted != library.unlisted.end()) {
            EXPECT_EQ(unlisted->install_path, c.path) << c.id;
        }
    }
}

// Equal addedAt: the id in byte order decides which of two duplicates stays.
TEST_F(Loading, DuplicateTiesGoToTheSmallerId)
{
    std::vector<Item> items;
    for (int pair = 0; pair < 8; ++pair) {
        std::string path = "/dup/" + std::to_string(pair) + "/game.exe";
        std::string tag = std::to_string(pair);
        items.push_back(stored("z_" + tag, "Z", path, 50));
        items.push_back(stored("a_" + tag, "A", path, 50));
    }
    store(items);
    LibraryData library = load();
    for (int pair = 0; pair < 8; ++pair) {
        std::string tag = std::to_string(pair);
        EXPECT_TRUE(find(library, "a_" + tag)) << tag;
        EXPECT_FALSE(find(library, "z_" + tag)) << tag;
    }
}

TEST_F(Loading, StoredItemsLinkToCatalogTitlesOnce)
{
    store({
        stored("discord_1", "Discord", "/apps/one/Discord.exe", 10, "registry"),
        stored("discord_2", "Discord", "/apps/two/Discord.exe", 20),
        stored("shop", "Other Game", "/shop/other.exe", 30, "store"),
    });
    LibraryData library = load();
    const Item* linked = find(library, "discord");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->install_path, "/apps/one/Discord.exe");
    EXPECT_EQ(linked->source, "registry") << "the source stays";
    EXPECT_EQ(linked->gradient[0], "#4456fc");
    EXPECT_EQ(linked->type, ItemType::App);
    EXPECT_TRUE(find(library, "discord_2")) << "the second keeps its id";
    EXPECT_TRUE(find(library, "shop")) << "store items are never linked";
    EXPECT_FALSE(find(library, "other"));
}

TEST_F(Loading, LinkingNeverGivesTwoItemsOneId)
{
    // "discord" (a later stored item) already carries the catalog id; the earlier
    // item matching the same title must not take it too.
    store({
        stored("early", "Discord", "/apps/early/Discord.exe", 10),
        stored("discord", "My Discord", "/apps/late/x.exe", 20),
    });
    LibraryData library = load();
    std::vector<std::string> ids;
    for (const auto& item : library.items)
        ids.push_back(item.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ids.size(), 3u);
    // and the next save keeps all of them
    ASSERT_TRUE(save_library(dir, library).ok());
    EXPECT_EQ(load().items.size(), 3u);
}

TEST_F(Loading, InstalledSoundsAndOrder)
{
    Item game = stored("g", "Game Without Added", "/nowhere/missing.exe", 0);
    game.type = ItemType::Game;
    std::string present = (env.root() / "present.exe").string();
    TempEnv::write(present);
    store({ stored("app_x", "App X", present, 5), game });
    // no added_at: sorts at the current time, last
    std::string text = TempEnv::read(dir / "data.velk");
    auto at = text.find("    added_at 0\n");
    ASSERT_NE(at, std::string::npos);
    text.erase(at, std::string("    added_at 0\n").size());
    TempEnv::write(dir / "data.velk", text);
    TempEnv::write(dir / "apps/app_x.wav");
    TempEnv::write(dir / "apps/app_x.mp3");
    TempEnv::write(dir / "apps/g.mp3"); // wrong folder for a game
    TempEnv::write(dir / "games/found.ogg");

    LibraryData library = load();
    ASSERT_EQ(library.items.size(), 3u);
    EXPECT_EQ(library.items[0].id, "found");
    EXPECT_EQ(library.items[1].id, "app_x");
    EXPECT_EQ(library.items[2].id, "g");
    EXPECT_EQ(library.items[0].sound_path, (dir / "games/found.ogg").string());
    EXPECT_EQ(library.items[1].sound_path, (dir / "apps/app_x.mp3").string());
    EXPECT_FALSE(library.items[2].sound_path);
    EXPECT_TRUE(library.items[1].installed);
    EXPECT_FALSE(library.items[2].installed);
}

TEST_F(Loading, UnreadableDataVelkGivesDefaults)
{
    Settings settings = default_settings();
    settings.language = "de";
    store({ stored("a", "A", "/a", 1) }, settings);
    EXPECT_EQ(load().settings.language, "de");
    TempEnv::write(dir / "data.velk", "settings\n  language \xff\n");
    LibraryData library = load();
    EXPECT_EQ(library.settings, default_settings());
    EXPECT_EQ(library.items.size(), 1u);
    auto unknown = load_library(Result<fs::path>(Error("unknown path")), nullptr);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message(), "unknown path");
}

// Finding only the Store items gives exactly the Store items of a whole load, in its
// order: the same ones are dropped as duplicates, contained paths or detected titles.
TEST_F(Loading, StoreItemsAreThoseOfAWholeLoad)
{
    std::string upper = found_path;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    std::vector<Item> items = {
        stored("found", "Bought Found", "/shop/found.exe", 5, "store"), // decorates the detected title
        stored("on_detected", "S1", upper + "/", 6, "store"),           // the detected path
        stored("hand", "Hand", "/games/big", 10),                       // holds the next one
        stored("inside_hand", "S2", "/games/big/sub/run.exe", 20, "store"),
        stored("outer_store", "S3", "/shop/suite", 30, "store"), // holds the next one
        stored("inner_hand", "Hand 2", "/shop/suite/tool.exe", 40),
        stored("late_twin", "S4", "/SHOP/first.exe/", 90, "store"), // the path of "first", younger
        stored("drive", "S5", "C:\\shop\\first.exe", 50, "store"),  // another file: below drive C
        stored("twin_b", "S6", "/shop/twin2.exe", 70, "store"),
        stored("twin_a", "S7", "/SHOP/TWIN2.EXE", 70, "store"),                      // equal addedAt: the smaller id stays
        stored("discord_like", "Discord", "/shop/discord/Discord.exe", 60, "store"), // matches, never linked
        stored("linked", "Discord", "/apps/one/Discord.exe", 65, "registry"),
        stored("first", "S8", "/shop/first.exe", 1, "store"),
    };
    store(items);
    auto expected = load().items;
    std::erase_if(expected, [](const Item& item) { return item.source != "store"; });
    std::vector<std::string> ids;
    for (const auto& item : expected)
        ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string> { "first", "outer_store", "drive", "discord_like", "twin_a" }));
    auto found = load_store_items(dir, nullptr);
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*found)[i].id, expected[i].id) << i;
        EXPECT_EQ((*found)[i].name, expected[i].name) << i;
        EXPECT_EQ((*found)[i].install_path, expected[i].install_path) << i;
    }
}

TEST_F(Loading, NoStoreItemsOrNoLibrary)
{
    auto none = [&] {
        auto found = load_store_items(dir, nullptr);
        EXPECT_TRUE(found.ok());
        return found.ok() && found->empty();
    };
    EXPECT_TRUE(none()) << "no data.velk";
    store({ stored("a", "Restore Point", "/store/a.exe", 1, "registry") }); // the word, not the source
    EXPECT_TRUE(none());
    store({ stored("a", "A", "/a.exe", 1, "steam") });
    EXPECT_TRUE(none());
    auto unknown = load_store_items(Result<fs::path>(Error("unknown path")), nullptr);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message(), "unknown path");
}

} // namespace
} // namespace vendelo::library
