// data.velk: the exact layout, values that must read back as written (or be
// refused), which items are written, the reader's rules, and what counts as a
// file that did not read cleanly.
#include "catalog/builtin_catalog.h"
#include "library/library_file.h"
#include "library/velk_writer.h"
#include "support/file_size_limit.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>
#include <velk/velk.h>

#include <algorithm>
#include <sys/stat.h>

namespace vendelo::library {
namespace {

using test::TempEnv;

// Builds an item that the writer accepts and the reader keeps, so a test can change one field and
// know that the result comes from that field. The install path and both colours are needed: the
// reader skips an entry that lacks a path or has one colour. The fixed added_at makes an item read
// back comparable with the one written, because a missing value would become the time of the read.
Item make_item(std::string id)
{
    Item item;
    item.id = std::move(id);
    item.name = "Name";
    item.type = ItemType::Game;
    item.gradient = { "#1b2838", "#2a475e" };
    item.install_path = "D:\\Games\\Hollow Knight";
    item.source = "registry";
    item.added_at = 1718000000000;
    return item;
}

// What the writer makes must always read cleanly, or every save would set the file aside.
void expect_clean(const std::string& text, const std::string& label = {})
{
    // The parsed data is thrown away here. The reader puts its reason into this string, and an
    // empty string means that nothing was passed over.
    std::string damage;
    parse_library_data(text, &damage);
    EXPECT_EQ(damage, "") << label << "\n"
                          << text;
}

TEST(LibraryText, DefaultSettingsAndNoItemsAreThirteenLines)
{
    auto text = library_text(default_settings(), {});
    ASSERT_TRUE(text.ok());
    // The items heading is written even when there are no items. The reader takes a text without
    // that heading for one that was cut off, so leaving it out would make a fresh library look
    // damaged.
    EXPECT_EQ(text.value(),
        "# Vendelo \xE2\x80\x94 local overrides (user changes + custom items).\n"
        "# Catalog defaults come from the bucket; only diffs live here.\n"
        "\n"
        "settings\n"
        "  language en\n"
        "  auto_detect true\n"
        "  default_collection all\n"
        "  installer_theme standard\n"
        "  theme default\n"
        "  auto_install_updates true\n"
        "  settings_version 1\n"
        "\n"
        "items\n");
    expect_clean(text.value());
}

TEST(LibraryText, ItemBlockLayout)
{
    Item item = make_item("hollow_knight_1718000000000");
    item.logo_path = "/custom/games/hk_logo.png";
    item.logo_transform = ImageTransform { 1.25, -12, 0.5 };
    // This transform changes nothing on screen, but it is set, so it must be written out and come
    // back as set. Leaving it out would make the item read back differ from the one saved.
    item.icon_transform = ImageTransform { 1, 0, 0 };
    item.last_launched = 1718100000000;
    // Written bare, 1.2 would read back as a number, so the expected text below holds it in
    // quotes.
    item.version = "1.2";
    // The name holds both comment markers after a space, so on a plain line its tail would be
    // lost. The expected form is a bar after the key and the text alone on the next line, two
    // spaces deeper.
    item.name = "NotepadX #2 // beta";
    auto text = library_text(default_settings(), { item });
    ASSERT_TRUE(text.ok());
    std::string expected_items =
        "items\n"
        "  hollow_knight_1718000000000\n"
        "    name |\n"
        "      NotepadX #2 // beta\n"
        "    type GAME\n"
        "    gradient\n"
        "      - #1b2838\n"
        "      - #2a475e\n"
        "    install_path D:\\Games\\Hollow Knight\n"
        "    source registry\n"
        "    added_at 1718000000000\n"
        "    hidden false\n"
        "    auto_update true\n"
        "    version \"1.2\"\n"
        "    logo_path /custom/games/hk_logo.png\n"
        "    logo_transform\n"
        "      scale 1.25\n"
        "      x -12\n"
        "      y 0.5\n"
        "    icon_transform\n"
        "      scale 1\n"
        "      x 0\n"
        "      y 0\n"
        "    last_launched 1718100000000\n"
        "\n";
    // The search stops at the section heading, because the word in the header comment is followed
    // by a bracket and not by a line break. Comparing from there to the end also proves that unset
    // fields, such as the object transform, leave no line behind.
    EXPECT_EQ(text.value().substr(text.value().find("items\n")), expected_items);

    LibraryData back = parse_library_data(text.value());
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0], item);
    expect_clean(text.value());
}

// Every text must come back identical in every text field, or the save is refused.
TEST(LibraryText, ValuesReadBackUnchangedOrAreRefused)
{
    // The texts are chosen to be mistaken for something else: numbers, booleans and null, comment
    // and list markers, block bars, quotes matched and mismatched, directives, edge blanks, line
    // breaks, and bytes that are not valid UTF-8. A new special form in the format or the writer
    // belongs in this list.
    const std::string texts[] = { "2048", "1.2", "007", "-5", "-", "true", "false", "null", "", " lead", "trail ", "\tboth\t",
        "Foo # Bar", "a // b", "|", "|+", "\"q\"", "'q'", "\"q'", "#fc4c44", "(x86)", "C:\\Program Files (x86)\\x.exe",
        "5.", "1e5", "line\nbreak", "two\nlines # here", " lead # x", "x\r", "- item", "caf\xC3\xA9", "bad\xFF", "\xC2\xA0nbsp",
        "#only", "// slash", "!lock", "a\n!lock", "a\n#b", "###", "a\n\nb", "x:y", "[z]", "ä ö" };
    size_t refused = 0;
    for (const auto& t : texts) {
        // One field carries the odd text while the others keep their defaults, so a failure points
        // at a single pair of field and text. The colours go through the list form and the
        // language through the settings block, which are other paths than an item's plain fields.
        for (const char* field : { "name", "install_path", "version", "source", "colour0", "colour1", "logo_path", "language" }) {
            Item item = make_item("id1");
            Settings settings = default_settings();
            std::string f = field;
            if (f == "name")
                item.name = t;
            else if (f == "install_path")
                item.install_path = t;
            else if (f == "version")
                item.version = t;
            else if (f == "source")
                item.source = t;
            else if (f == "colour0")
                item.gradient[0] = t;
            else if (f == "colour1")
                item.gradient[1] = t;
            else if (f == "logo_path")
                item.logo_path = t;
            else
                settings.language = t;
            auto text = library_text(settings, { item });
            // A refusal is an accepted outcome, but its message has to name the field. Both colour
            // cases are reported under gradient, since that is the key in the file, hence the test
            // for the colour prefix.
            if (!text.ok()) {
                ++refused;
                EXPECT_NE(text.error().message().find(f.rfind("colour", 0) == 0 ? "gradient" : f), std::string::npos) << text.error().message();
                continue;
            }
            LibraryData back = parse_library_data(text.value());
            // This has to stop the test on failure, because the checks below index the first item.
            ASSERT_EQ(back.items.size(), 1u) << "field " << f << " text [" << t << "]\n"
                                             << text.value();
            expect_clean(text.value(), "field " + f);
            EXPECT_EQ(back.items[0], item) << "field " << f << " text [" << t << "]\n"
                                           << text.value();
            // The settings are compared for item fields too, so a value that breaks out of its
            // line and disturbs another block is noticed.
            EXPECT_EQ(back.settings, settings) << "field " << f << " text [" << t << "]";
        }
    }
    EXPECT_GT(refused, 0u); // texts like " lead # x" have no form
}

TEST(LibraryText, PlainTextsStayPlain)
{
    // Each of these looks risky but needs no quoting. In x#y and a//b the marker has no space
    // before it, so it starts no comment, and a colour stays bare although it begins with a hash.
    for (const char* t : { "Counter-Strike 2", "C:\\Program Files (x86)\\Steam\\cs2.exe", "#e7fc44", "catalog", "x#y", "a//b" }) {
        auto form = velk_value_text(t, "      ");
        // The second argument is the indent for text that must go on lines of its own. Six spaces
        // is the depth used below an item's field, as in the block layout test.
        ASSERT_TRUE(form);
        // The returned form brings its own separating space, so the caller appends it straight
        // after the key. The list item form below has no such space.
        EXPECT_EQ(*form, " " + std::string(t));
    }
    EXPECT_EQ(*velk_value_text("2048", "      "), " \"2048\"");
    EXPECT_EQ(*velk_list_item_text("#fc4c44"), "#fc4c44");
}

TEST(LibraryText, UnstorableIdsAreRefused)
{
    // An id is written as a bare key, and these have no form that reads back as the same key.
    // Blanks, colons and opening brackets are refused inside an id, while a hash, dash or slash is
    // refused here at the start.
    for (const char* id : { "a b", "a:b", "a(b", "a[b", "###", "#x", "-x", "/x", "//x", "__proto__", "prototype", "constructor",
             "", "!lock", "!active", "a\nb", " x", "x\t", "bad\xFF" }) {
        auto text = library_text(default_settings(), { make_item(id) });
        EXPECT_FALSE(text.ok()) << "[" << id << "]";
    }
    // The counterparts that must stay allowed: a leading digit, a letter outside ASCII, and a
    // dash, slash or hash further in. The exclamation mark alone is no ground for refusal, as
    // !include passes while !lock and !active above do not.
    for (const char* id : { "2048_1718200000000", "cs2", "x.y-z", "Ä", "a/b", "!include", "a#b" }) {
        auto text = library_text(default_settings(), { make_item(id) });
        ASSERT_TRUE(text.ok()) << id;
        LibraryData back = parse_library_data(text.value());
        ASSERT_EQ(back.items.size(), 1u) << id;
        EXPECT_EQ(back.items[0].id, id);
    }
    // Two items with one id would share a key in the file, so the whole text is refused rather
    // than one of them being dropped.
    auto twice = library_text(default_settings(), { make_item("x"), make_item("x") });
    EXPECT_FALSE(twice.ok());
}

TEST(LibraryText, NumberForms)
{
    // Numbers are written as plain decimals without an exponent or padding: 1e-7 becomes
    // 0.0000001, and 1 has no decimal point.
    struct Case {
        double value;
        const char* text;
    } cases[] = { { 1, "1" }, { 0.5, "0.5" }, { -12, "-12" }, { 1e-7, "0.0000001" }, { 100, "100" }, { 0.1, "0.1" } };
    for (const auto& c : cases)
        EXPECT_EQ(velk_number_text(c.value), c.text);
    EXPECT_EQ(velk_number_text(std::nan("")), "NaN");
    EXPECT_EQ(velk_number_text(INFINITY), "inf");
    EXPECT_EQ(velk_number_text(-INFINITY), "-inf");
    // a whole number too big for 64 bits still reads back as that number
    Item item = make_item("big");
    // A signed 64-bit integer ends near 9.22e18, so 1e20 and -3e19 lie outside it on either side.
    // One third has no exact decimal form, so it must be written with enough digits to give the
    // identical double.
    item.object_transform = ImageTransform { 1e20, -3e19, 1.0 / 3 };
    auto back = parse_library_data(library_text(default_settings(), { item }).value());
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0].object_transform, item.object_transform);
    // Here the check stops at a clean read, because NaN does not compare equal to itself and an
    // equality check would fail even on a perfect round trip.
    item.logo_transform = ImageTransform { std::nan(""), INFINITY, -INFINITY };
    expect_clean(library_text(default_settings(), { item }).value());
}

TEST(ParseLibrary, ReaderRules)
{
    // Six entries go in and three come out. The type is matched without regard to case, so game
    // passes, but Tool is no known type; one_colour has too few colours and no_path has nowhere to
    // point. The survivors stand in an order that differs from their added_at, so the sorting
    // shows as well.
    std::string text =
        "settings\n"
        "  language 5\n"
        "  auto_install_updates false\n"
        "  settings_version 0\n"
        "items\n"
        "  game_lower\n    name G\n    type game\n    gradient\n      - a\n      - b\n      - c\n    install_path /g\n    hidden yes\n    auto_update 0\n    added_at 3\n"
        "  tool\n    name T\n    type Tool\n    gradient\n      - a\n      - b\n    install_path /t\n"
        "  one_colour\n    name O\n    type APP\n    gradient\n      - a\n    install_path /o\n"
        "  no_path\n    name N\n    type APP\n    gradient\n      - a\n      - b\n"
        "  scale_only\n    name S\n    type APP\n    gradient\n      - a\n      - b\n    install_path /s\n    added_at 1\n    logo_transform\n      scale 2\n    icon_transform\n"
        "  no_added\n    name L\n    type APP\n    gradient\n      - a\n      - b\n    install_path /l\n";
    LibraryData data = parse_library_data(text);
    // The language is given as a number and not as text, so the default stands.
    EXPECT_EQ(data.settings.language, "en");
    // A stored settings_version of 0 resets the false to true and lifts the version to 1. The
    // later case without any version shows that the reset depends on the old version being written
    // in the file.
    EXPECT_TRUE(data.settings.auto_install_updates);
    EXPECT_EQ(data.settings.settings_version, 1);
    ASSERT_EQ(data.items.size(), 3u);
    // The items are sorted by added_at: 1 for scale_only, 3 for game_lower, and the current time
    // for no_added, which therefore comes last.
    EXPECT_EQ(data.items[0].id, "scale_only");
    EXPECT_EQ(data.items[0].logo_transform, (ImageTransform { 2, 0, 0 }));
    // A transform block with nothing in it still counts as set, and its missing parts become scale
    // 1 and offsets 0.
    EXPECT_EQ(data.items[0].icon_transform, (ImageTransform { 1, 0, 0 }));
    EXPECT_EQ(data.items[1].id, "game_lower");
    EXPECT_EQ(data.items[1].type, ItemType::Game);
    EXPECT_EQ(data.items[1].gradient[1], "b");
    // The values yes and 0 are not booleans in this format, so hidden and auto_update fall back to
    // false and true.
    EXPECT_FALSE(data.items[1].hidden);
    EXPECT_TRUE(data.items[1].auto_update);
    EXPECT_EQ(data.items[2].id, "no_added");
    // The bound is in milliseconds since 1970 and lies in late 2023, so a value in seconds or a
    // zero would fail.
    EXPECT_GT(data.items[2].added_at, 1700000000000) << "missing added_at is now";

    LibraryData kept = parse_library_data("settings\n  auto_install_updates false\n");
    EXPECT_FALSE(kept.settings.auto_install_updates) << "without settings_version the false stays";
    // An empty text still gives usable defaults, even though the damage test below counts it as
    // damaged.
    EXPECT_EQ(parse_library_data("").settings, default_settings());
}

// Anything the reader passes over counts as damage: saving over it would lose it.
TEST(ParseLibrary, DamageIsNoticed)
{
    const std::string head = "settings\n  language de\nitems\n";
    // The block ends inside the item, so a case can extend it by appending text: a line indented
    // by four spaces adds a field to this item, and one indented by two starts another entry.
    // Dropping the last three characters leaves added_at without its value or line break.
    const std::string good = "  a\n    name A\n    type APP\n    gradient\n      - x\n      - y\n    install_path /a\n    added_at 1\n";
    // Unknown keys and a missing added_at are tolerated. A known key with a value of the wrong
    // kind, an entry that cannot become an item, or a missing items section is damage, even when
    // the rest of the text reads well.
    struct Case {
        const char* label;
        std::string text;
        bool damaged;
    } cases[] = {
        { "a block as written", head + good + "\n", false },
        { "no items yet", head, false },
        { "unknown keys", head + good + "    rating 5\n", false },
        { "no added_at", "items\n  a\n    name A\n    type APP\n    gradient\n      - x\n      - y\n    install_path /a\n", false },
        { "cut in a line", head + good.substr(0, good.size() - 3), true },
        { "cut before items", "settings\n  language de\n", true },
        { "empty", "", true },
        { "entry that is no item", head + good + "  b\n    name B\n    type Tool\n    gradient\n      - x\n      - y\n    install_path /b\n", true },
        { "entry without a path", head + good + "  b\n    name B\n    type APP\n    gradient\n      - x\n      - y\n", true },
        { "scalar entry", head + good + "  b 5\n", true },
        { "hidden yes", head + good + "    hidden yes\n", true },
        { "added_at text", head + good.substr(0, good.find("    added_at")) + "    added_at soon\n", true },
        { "last_launched float", head + good + "    last_launched 1.5\n", true },
        { "version list", head + good + "    version\n      - 1\n", true },
        { "transform not a block", head + good + "    logo_transform 2\n", true },
        { "transform scale text", head + good + "    logo_transform\n      scale big\n", true },
        { "setting of the wrong kind", "settings\n  auto_detect maybe\nitems\n", true },
        { "settings not a block", "settings 5\nitems\n", true },
        { "items not a block", "settings\n  language de\nitems 5\n", true },
    };
    for (const auto& c : cases) {
        std::string damage;
        // The same text is read with and without a place for the damage, because asking for the
        // report must not change what is read.
        LibraryData noted = parse_library_data(c.text, &damage), plain = parse_library_data(c.text);
        EXPECT_EQ(!damage.empty(), c.damaged) << c.label << ": " << damage;
        // Without this, the two reads could differ by the clock alone in the case that has no
        // added_at.
        for (auto* data : { &noted, &plain }) {
            for (auto& item : data->items)
                item.added_at = 0; // a missing one is the time of the read
        }
        EXPECT_EQ(noted, plain) << c.label << ": the reading rule stays";
    }
}

TEST(NeedsSaving, OnlyWhatLoadingCannotRebuild)
{
    catalog::Catalog catalog = catalog::parse_catalog(catalog::builtin_catalog_text());
    CatalogIndex index = index_catalog_by_id(catalog);
    // This copies the name, type and colours of the cs2 entry in the built-in catalog. If that
    // entry changes, these values must follow, or the unchanged case starts to ask for saving.
    Item base;
    base.id = "cs2";
    base.name = "Counter-Strike 2";
    base.type = ItemType::Game;
    base.gradient = { "#e7fc44", "#ffe186" };
    base.install_path = "/somewhere/cs2.exe";
    base.source = "catalog";
    base.added_at = 3;
    struct Case {
        const char* label;
        // A plain function pointer is enough, since the changes capture nothing and work only on
        // the item they are given.
        void (*change)(Item&);
        bool saved;
    } cases[] = {
        { "unchanged", [](Item&) {}, false },
        { "install path, sound, auto update, version", [](Item& i) { i.install_path = "/x"; i.sound_path = "/s.mp3"; i.auto_update = false; i.version = "2"; i.added_at = 99; }, false },
        { "hidden", [](Item& i) { i.hidden = true; }, true },
        { "launched", [](Item& i) { i.last_launched = 1; }, true },
        { "logo", [](Item& i) { i.logo_path = "/l.png"; }, true },
        { "transform", [](Item& i) { i.object_transform = ImageTransform {}; }, true },
        { "renamed", [](Item& i) { i.name = "CS"; }, true },
        { "retyped", [](Item& i) { i.type = ItemType::App; }, true },
        { "recoloured", [](Item& i) { i.gradient[1] = "#000000"; }, true },
        { "another source", [](Item& i) { i.source = "registry"; }, true },
        { "unknown id", [](Item& i) { i.id = "not_in_catalog"; }, true },
    };
    // Every case starts from a fresh copy, so changes do not add up. The second row alters five
    // fields at once and still needs no saving, which clears each of them; the rows that do need
    // saving change one field each, so none can hide behind another.
    for (const auto& c : cases) {
        Item item = base;
        c.change(item);
        EXPECT_EQ(item_needs_saving(index, item), c.saved) << c.label;
    }
    // With no catalog to rebuild it from, even an unchanged title has to be written, or it would
    // be gone after the next load.
    EXPECT_TRUE(item_needs_saving(CatalogIndex {}, base)) << "empty index";
}

TEST(SaveLibrary, WritesThroughATemporarySibling)
{
    TempEnv env;
    auto dir = env.custom_dir();
    LibraryData library;
    library.items.push_back(make_item("a"));
    ASSERT_TRUE(save_library(dir, library).ok());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "apps"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "games"));
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared. The listing is taken anew at each call and would show a leftover temporary file
    // under whatever name it has.
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(files(), (std::vector<std::string> { "apps", "data.velk", "games" })) << "no temporary is left";
    // These bytes are the reference for the two failed saves that follow.
    std::string saved = TempEnv::read(dir / "data.velk");
    EXPECT_EQ(parse_library_data(saved).items.size(), 1u);

    // a refused value leaves data.velk untouched
    library.items.push_back(make_item("bad id"));
    auto refused = save_library(dir, library);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(TempEnv::read(dir / "data.velk"), saved);

    // a write that fails half-way (a full disk) answers the system's text and
    // leaves data.velk and nothing else
    library.items.pop_back();
    // The refused item must go first, or the save would stop at its id and not reach the disk. The
    // fifty new items make the text longer than the file already saved.
    for (int i = 0; i < 50; ++i)
        library.items.push_back(make_item("more_" + std::to_string(i)));
    {
        // The limit equals the size of the old file, so the longer text starts to be written and
        // then fails part of the way through. The inner block ends the lifetime of the limit
        // before the checks that follow.
        test::FileSizeLimit full(saved.size());
        auto blocked = save_library(dir, library);
        ASSERT_FALSE(blocked.ok());
        // This is the system's wording for a file that passes the process's size limit, so the
        // test relies on that message text.
        EXPECT_EQ(blocked.error().message(), "File too large");
    }
    EXPECT_EQ(TempEnv::read(dir / "data.velk"), saved);
    EXPECT_EQ(files(), (std::vector<std::string> { "apps", "data.velk", "games" }));

    // An error handed in as the folder comes back unchanged, so the caller sees why the path could
    // not be found.
    auto unknown = save_library(Result<std::filesystem::path>(Error("unknown path")), library);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message(), "unknown path");
}

// Past the reader's usual 16 MiB, a library reads back whole: the next save would
// otherwise write it back without the items past the cut.
TEST(LargeLibrary, EveryItemWithEveryArtFieldComesBack)
{
#if defined(__SANITIZE_ADDRESS__)
    // A sanitized read is many times slower: fewer items, with longer paths, still far past the cut.
    constexpr std::size_t count = 10'000;
    // With four paths of over 400 characters each, ten thousand items hold about 17 MB in paths
    // alone, and the other fields carry the text past the size checked below.
    const std::string folder = "/home/user/Games/" + std::string(400, 'g') + "/";
#else
    // The paths are short here, so the number of items makes the size: passing 20 MiB takes about
    // 210 bytes an item.
    constexpr std::size_t count = 100'000;
    const std::string folder = "/g/";
#endif
    LibraryData library;
    library.items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        Item item = make_item("game_" + n);
        // The times rise with the index, so the reader's sorting keeps the items in the order
        // written. The comparison by index at the end depends on this.
        item.added_at = 1718000000000 + static_cast<std::int64_t>(i);
        item.source = "steam";
        item.version = "1." + n;
        // The two flags follow different cycles, so all four combinations occur within any six
        // items in a row, and a mix-up between them shows.
        item.hidden = i % 2 == 0;
        item.auto_update = i % 3 != 0;
        item.icon_path = folder + n + "/icon.png";
        item.logo_path = folder + n + "/logo.png";
        item.object_path = folder + n + "/object.png";
        item.sound_path = folder + n + "/sound.mp3";
        item.logo_transform = ImageTransform { 1.25, -12, 0.5 };
        item.object_transform = ImageTransform { 0.75, 3, -4.5 };
        item.icon_transform = ImageTransform { 2, 0, 1 };
        item.last_launched = 1718100000000 + static_cast<std::int64_t>(i);
        library.items.push_back(std::move(item));
    }
    auto text = library_text(library.settings, library.items);
    ASSERT_TRUE(text.ok());
    // This guards the test itself. The usual limit is 16 MiB and a quarter more makes 20 MiB, so
    // if the items ever became smaller, the test would fail here instead of passing without
    // reaching the cut.
    ASSERT_GT(text.value().size(), velk::max_input_bytes + velk::max_input_bytes / 4) << "well past the reader's usual cut";
    TempEnv env;
    TempEnv::write(env.root() / "data.velk", text.value());
    LibraryFileRead read = read_library_file(env.root() / "data.velk");
    // The message is evaluated only when the check fails, which is when a damage text exists to be
    // read.
    EXPECT_FALSE(read.damage) << *read.damage;
    ASSERT_EQ(read.data.items.size(), count);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(read.data.items[i], library.items[i]) << "item " << i;
}

// The bound is the writer's too: a text past it is refused, and nothing is written.
TEST(LargeLibrary, ASaveLargerThanTheBoundIsRefused)
{
    TempEnv env;
    LibraryData library;
    library.items = { make_item("a") };
    // A catalog without titles means that no item matches one, so the size of the file depends on
    // the items in this test alone.
    const catalog::Catalog no_titles;
    ASSERT_TRUE(save_library(env.custom_dir(), library, &no_titles).ok());
    const std::string saved = TempEnv::read(env.custom_dir() / "data.velk");
    // Each block takes roughly 200 bytes, so twenty-one of them come to about 4 KB, well past the
    // bound of 2048 given to the next save. The first save used the default bound.
    for (int i = 0; i < 20; ++i)
        library.items.push_back(make_item("more_" + std::to_string(i)));
    auto refused = save_library(env.custom_dir(), library, &no_titles, std::nullopt, 2048);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "cannot save the library: it would be larger than 2048 bytes");
    EXPECT_EQ(TempEnv::read(env.custom_dir() / "data.velk"), saved);
    // The text is first made under the normal bound to learn its exact size. That size is then
    // used as the bound itself: one byte less is refused and the size itself is accepted, so the
    // limit is inclusive.
    auto text = library_text(default_settings(), library.items, max_library_file_bytes);
    ASSERT_TRUE(text.ok());
    EXPECT_FALSE(library_text(default_settings(), library.items, text.value().size() - 1).ok());
    EXPECT_TRUE(library_text(default_settings(), library.items, text.value().size()).ok()) << "exactly the bound fits";
}

} // namespace
} // namespace vendelo::library
