// The Store document, the list the page gets (store_entries) and its refresh from the
// bucket (refresh_store).
#include "store/catalog.h"
#include "store/store_list.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace vendelo::store {
namespace {

namespace fs = std::filesystem;

using test::ObjectFault;
using testing::StoreWorld;

// Picks one group out of the flat item list, since the same id can stand in two groups. Items are
// copies, and looking up a missing id with [] adds a blank item, so callers check the size first.
std::map<std::string, StoreItem> by_id(const StoreEntries& entries, std::string_view group)
{
    std::map<std::string, StoreItem> out;
    for (const auto& item : entries.items) {
        if (item.group == group)
            out[item.id] = item;
    }
    return out;
}

// Each bad member has its own reason to be dropped: "gamer" is no type, onecolour has a single
// gradient entry, numbercolour starts with a number, and noname, scalar and empty lack what an
// item needs. Under quorvane stands a list instead of named members, so that group gives no items.
const char* entry_table = R"velk(categories
  - "Indie"
  - 5
  - "RPG"
  - "Indie"
games
  lower
    name "Lower"
    type game
    gradient
      - "#111111"
      - "#222222"
  mixed
    name "Mixed"
    type App
    gradient
      - "#111111"
      - "#222222"
      - "#333333"
  wrongtype
    name "Wrong"
    type gamer
    gradient
      - "#111111"
      - "#222222"
  onecolour
    name "One"
    type GAME
    gradient
      - "#111111"
  numbercolour
    name "Number"
    type GAME
    gradient
      - 5
      - "#222222"
  noname
    type GAME
    gradient
      - "#111111"
      - "#222222"
  full
    name "Full"
    type GAME
    gradient
      - "#ff0000"
      - "#00ff00"
    cover "vendelo/covers/full.png"
    categories
      - "A"
      - 5
      - "B"
    package "vendelo/packages/full.vdpkg"
    size "5 MB"
    version "1.0"
    description "Everything given"
    sha256 "ABCDEF"
  unquoted
    name "Unquoted"
    type GAME
    gradient
      - "#111111"
      - "#222222"
    version 1.0
    size 5
    cover ""
    sha256 ""
  scalar 5
  empty
  twice
    name "In games"
    type GAME
    gradient
      - "#111111"
      - "#222222"
apps
  twice
    name "In apps"
    type APP
    gradient
      - "#111111"
      - "#222222"
quorvane
  - "a list, not a group"
)velk";

TEST(StoreDocument, EntriesAreKeptOrDroppedMemberByMember)
{
    auto entries = parse_store_catalog(entry_table, "http://bucket");
    // The number 5 is left out, while the second "Indie" stays: the list is not made unique.
    EXPECT_EQ(entries.categories, (std::vector<std::string> { "Indie", "RPG", "Indie" }));
    auto games = by_id(entries, "games");
    for (const char* dropped : { "wrongtype", "onecolour", "numbercolour", "noname", "scalar", "empty" })
        EXPECT_EQ(games.count(dropped), 0u) << dropped;
    // Left are lower, mixed, full, unquoted and twice. The size has to hold before the lookups,
    // which would otherwise add blank items.
    ASSERT_EQ(games.size(), 5u);
    // Type words are matched without regard to case: "game", "App" and "GAME" are all taken.
    EXPECT_EQ(games["lower"].type, library::ItemType::Game);
    EXPECT_EQ(games["mixed"].type, library::ItemType::App);
    // Colours after the second are cut off.
    EXPECT_EQ(games["mixed"].gradient, (std::array<std::string, 2> { "#111111", "#222222" }));

    const StoreItem& full = games["full"];
    // The cover gets the base address in front, while package stays a key as written.
    EXPECT_EQ(full.cover, "http://bucket/vendelo/covers/full.png");
    EXPECT_EQ(full.categories, (std::vector<std::string> { "A", "B" }));
    EXPECT_EQ(full.package, "vendelo/packages/full.vdpkg");
    EXPECT_EQ(full.size, "5 MB");
    EXPECT_EQ(full.version, "1.0");
    EXPECT_EQ(full.description, "Everything given");
    EXPECT_EQ(full.sha256, std::optional<std::string>("ABCDEF"));

    // A value without quotes, such as 1.0 or 5, is not text and reads as empty, yet the item is
    // kept. An empty cover stays empty instead of turning into the bare base address, and an empty
    // digest counts as none.
    const StoreItem& unquoted = games["unquoted"];
    EXPECT_EQ(unquoted.version, "");
    EXPECT_EQ(unquoted.size, "");
    EXPECT_EQ(unquoted.cover, "");
    EXPECT_EQ(unquoted.sha256, std::nullopt);
    EXPECT_TRUE(games["lower"].categories.empty());
    EXPECT_EQ(games["lower"].package, "");

    // The same key in two groups is two items; the group order holds whatever the map order.
    auto apps = by_id(entries, "apps");
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps["twice"].name, "In apps");
    EXPECT_EQ(games["twice"].name, "In games");
    EXPECT_EQ(entries.items.back().group, "apps");
    EXPECT_EQ(entries.items.front().group, "games");
}

TEST(StoreDocument, ItemJsonHasTheFieldOrderAndLeavesOutAMissingDigest)
{
    auto entries = parse_store_catalog(entry_table, "http://bucket");
    Json json = serialize_store_entries(entries);
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json.begin().key(), "categories");
    for (const auto& item : json["items"]) {
        std::vector<std::string> keys;
        for (auto it = item.begin(); it != item.end(); ++it)
            keys.push_back(it.key());
        // Comparing lists instead of sets makes the order count, so moving a field in the
        // serializer fails here.
        std::vector<std::string> expected { "id", "group", "name", "type", "gradient", "cover", "categories", "package", "size", "version", "description" };
        // In this table full alone carries a digest; for the others the key is left out rather
        // than written as null.
        if (item["id"] == "full") {
            expected.push_back("sha256");
            EXPECT_EQ(item["type"], "GAME");
            EXPECT_EQ(item["gradient"], Json::parse(R"(["#ff0000","#00ff00"])"));
        }
        EXPECT_EQ(keys, expected) << item.dump();
    }
}

TEST(StoreDocument, BuiltInListIsTheMakersThreeApplications)
{
    // The built-in text goes through the same parser as a fetched one, so an entry with a bad type
    // or gradient would be missing from the count of 3.
    auto entries = parse_store_catalog(builtin_store_text(), "http://bucket");
    EXPECT_EQ(entries.categories, (std::vector<std::string> { "Official", "Indie", "RPG", "MOBA", "Action", "Strategy", "Simulation", "Productivity", "Creativity", "Communication", "Utility" }));
    ASSERT_EQ(entries.items.size(), 3u);
    for (const auto& item : entries.items) {
        EXPECT_EQ(item.group, "quorvane");
        EXPECT_EQ(item.type, library::ItemType::App);
        EXPECT_EQ(item.cover, "http://bucket/vendelo/covers/" + item.id + ".png");
        EXPECT_EQ(item.package, "vendelo/packages/" + item.id + ".vdpkg");
        EXPECT_EQ(item.categories.front(), "Official");
        ASSERT_TRUE(item.sha256);
        EXPECT_EQ(item.sha256->size(), 64u);
        EXPECT_FALSE(item.version.empty());
    }
}

TEST(StoreList, LocalCopyOrBuiltInDocument)
{
    StoreWorld world;
    const fs::path local = world.custom() / "store.velk";
    struct Case {
        const char* what;
        std::optional<std::string> content; // none: no file
        std::size_t items;
    };
    // Text made up of blanks counts as no document, even with U+2003 (the bytes e2 80 83), and so
    // does text that is not UTF-8; both give the built-in 3 items. A comment is content, so that
    // file is parsed and gives 0.
    const Case cases[] = {
        { "no file", std::nullopt, 3 },
        { "blanks and line breaks", std::string(" \n\t\r\n\xe2\x80\x83\n"), 3 },
        { "invalid UTF-8", std::string("games\n  x\n    name \"\xff\"\n"), 3 },
        { "one comment line", std::string("# nothing here\n"), 0 },
        { "one game", std::string("games\n  g\n    name \"G\"\n    type GAME\n    gradient\n      - \"#1\"\n      - \"#2\"\n"), 1 },
    };
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove(local, ec);
        if (c.content)
            testing::write_file(local, *c.content);
        auto listed = world.call("store_entries");
        ASSERT_TRUE(listed.ok()) << c.what;
        EXPECT_EQ(listed.value()["items"].size(), c.items) << c.what;
    }
    // No custom folder at all.
    EXPECT_EQ(store_entries(Result<fs::path>(Error("unknown path")), "").items.size(), 3u);
}

TEST(StoreList, RefreshWritesTheBucketsDocumentOrLeavesTheOldOne)
{
    StoreWorld world;
    const fs::path local = world.custom() / "store.velk";
    auto& store = world.cloud.store();
    const std::string url = world.cloud.store_url() + "/vendelo/store.velk";
    // This names the games group without an item under it, which is enough to be accepted. The
    // comment line would be lost if the document were parsed and written anew, so it shows that
    // the received bytes are stored.
    const std::string games_only = "games: 5\n# kept byte for byte\n";
    store.set_document("/vendelo/store.velk", games_only);
    ASSERT_TRUE(world.call("refresh_store").ok());
    EXPECT_EQ(testing::read_file(local), games_only);

    struct Case {
        const char* what;
        std::optional<std::string> document;
        std::optional<ObjectFault> fault;
        std::string error;
    };
    // In the first row the server answers normally and the content is refused; in the others the
    // reply itself is at fault. Breaking off before the head gives a sending error, after it a
    // body error, and a redirect that is not followed counts as a sending error.
    const Case cases[] = {
        { "no group", "categories\n  - \"A\"\nother 1\n", std::nullopt, "store has no quorvane/games/apps sections" },
        { "404", std::nullopt, ObjectFault::reply(404, "gone"), "store fetch failed: HTTP 404 Not Found" },
        { "dropped before the head", std::nullopt, ObjectFault::drop_before_head(), "error sending request for url (" + url + ")" },
        { "reset before the head", std::nullopt, ObjectFault::drop_before_head(true), "error sending request for url (" + url + ")" },
        { "body broke off", std::nullopt, ObjectFault::drop_after_bytes(3), "request or response body error for url (" + url + ")" },
        // 127.1 reaches this same server, but the rule counts it as another host.
        { "redirected to plain http elsewhere", std::nullopt,
            ObjectFault::redirect("http://127.1:" + std::to_string(store.port()) + "/vendelo/store.velk"), "error sending request for url (" + url + ")" },
    };
    for (const auto& c : cases) {
        // Rows with a fault still get a document with a games group, so nothing but the fault can
        // make them fail.
        store.set_document("/vendelo/store.velk", c.document.value_or("games\n  g\n    name \"G\"\n"));
        if (c.fault)
            store.inject_route("/vendelo/store.velk", *c.fault);
        auto refreshed = world.call("refresh_store");
        ASSERT_FALSE(refreshed.ok()) << c.what;
        EXPECT_EQ(refreshed.error().message(), c.error) << c.what;
        EXPECT_EQ(testing::read_file(local), games_only) << c.what;
    }
}

TEST(StoreList, RefreshGivesUpAtItsTimeLimit)
{
    StoreWorld world;
    StoreSettings settings = world.client->settings();
    settings.document_limit_ms = 200; // the 8 seconds, scaled down
    StoreClient quick(settings);
    world.cloud.store().set_document("/vendelo/store.velk", "games\n");
    // One limit covers the whole exchange: a stall before the head ends as a sending error, one
    // after it as a body error.
    for (bool after_head : { false, true }) {
        world.cloud.store().inject_route("/vendelo/store.velk", ObjectFault::stall(after_head));
        // Called directly so that the client with the short limit is the one used.
        auto refreshed = refresh_store(quick, world.app.custom_dir());
        ASSERT_FALSE(refreshed.ok());
        std::string kind = after_head ? "request or response body error" : "error sending request";
        EXPECT_EQ(refreshed.error().message(), kind + " for url (" + world.cloud.store_url() + "/vendelo/store.velk)");
        world.cloud.store().release_stalls();
    }
    EXPECT_FALSE(fs::exists(world.custom() / "store.velk"));
    // Without a custom folder the fetched document has nowhere to go.
    auto nowhere = refresh_store(quick, Result<fs::path>(Error("unknown path")));
    ASSERT_FALSE(nowhere.ok());
    // The folder's own error is passed on unchanged.
    EXPECT_EQ(nowhere.error().message(), "unknown path");
}

} // namespace
} // namespace vendelo::store
