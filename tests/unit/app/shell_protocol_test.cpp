/*
 * Checks the text rules between the page and the window program without opening a window: reading
 * messages, writing replies and event scripts, vetting event and window arguments, deciding which
 * addresses a window may show, and turning dialog filters into glob patterns. The functions take
 * text or JSON, and those that can refuse return an error with a fixed text. In the tables with a
 * refusal field, an empty or null one marks a case that has to succeed. Comparing the exact text
 * also shows which check came first.
 */
#include "app/shell_protocol.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vendelo {
namespace {

constexpr const char* page = "vendelo-app://localhost/index.html";

// What the bridge lets through, and the text it refuses with: the token is checked
// before the page, the page before the command.
TEST(PageMessages, TokenThenOriginThenCommand)
{
    // One message this deep ended the window program, whatever its command.
    const std::string deep = R"({"token":"T","cmd":"get_library","args":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    // One case breaks two rules at once to fix the order: a wrong token from another page gets the
    // token refusal. Text that is not JSON and an array have no readable token and are refused the
    // same way. The deep message carries the right token and page, yet is refused for its 200000
    // levels, far past the limit of 512.
    struct Case {
        const char* what;
        std::string text;
        std::string uri;
        std::string refusal; // empty: accepted
    } cases[] = {
        { "ours", R"({"token":"T","cmd":"take_deep_links","args":{"a":1}})", page, "" },
        { "no args", R"({"token":"T","cmd":"take_deep_links"})", page, "" },
        { "a repeated token: the last counts", R"({"token":"X","token":"T","cmd":"take_deep_links"})", page, "" },
        { "not JSON", "{token", page, "request refused: invalid token" },
        { "no token", R"({"cmd":"take_deep_links"})", page, "request refused: invalid token" },
        { "token not text", R"({"token":1,"cmd":"take_deep_links"})", page, "request refused: invalid token" },
        { "another token", R"({"token":"U","cmd":"take_deep_links"})", page, "request refused: invalid token" },
        { "a repeated token ending wrong", R"({"token":"T","token":"X","cmd":"take_deep_links"})", page, "request refused: invalid token" },
        { "another token from another page", R"({"token":"U","cmd":"c"})", "https://example.com/", "request refused: invalid token" },
        { "another origin", R"({"token":"T","cmd":"c"})", "https://example.com/", "request refused: page of another origin" },
        { "a host that extends ours", R"({"token":"T","cmd":"c"})", "vendelo-app://localhost.example.com/", "request refused: page of another origin" },
        { "the file protocol", R"({"token":"T","cmd":"c"})", "vendelo-asset://localhost/x", "request refused: page of another origin" },
        { "no page", R"({"token":"T","cmd":"c"})", "", "request refused: page of another origin" },
        { "no cmd", R"({"token":"T"})", page, "request refused: malformed message" },
        { "cmd not text", R"({"token":"T","cmd":["c"]})", page, "request refused: malformed message" },
        { "not an object", R"(["T","c"])", page, "request refused: invalid token" },
        { "nested too deep", deep, page, "request refused: JSON nested deeper than 512 levels" },
    };
    for (const auto& c : cases) {
        auto read = read_page_message(c.text, "T", c.uri);
        if (c.refusal.empty()) {
            ASSERT_TRUE(read.ok()) << c.what << ": " << read.error().message();
            EXPECT_EQ(read->command, "take_deep_links") << c.what;
        } else {
            ASSERT_FALSE(read.ok()) << c.what;
            EXPECT_EQ(read.error().message(), c.refusal) << c.what;
        }
    }
    EXPECT_EQ(read_page_message(R"({"token":"T","cmd":"c","args":{"a":1}})", "T", page)->args, Json({ { "a", 1 } }));
    // Missing args are read as an empty object, so the code that runs the command gets an object
    // rather than null.
    EXPECT_EQ(read_page_message(R"({"token":"T","cmd":"c"})", "T", page)->args, Json::object());
}

TEST(PageMessages, RepliesAndEventsAreSafeText)
{
    EXPECT_EQ(reply_text(Json { { "n", 1 } }), R"({"ok":true,"value":{"n":1}})");
    EXPECT_EQ(reply_text(Error("window `x` not found")), R"({"ok":false,"error":"window `x` not found"})");
    // Text from the file system need not be UTF-8; the reply is still written.
    EXPECT_EQ(reply_text(Error("cannot read /tmp/\xff")), "{\"ok\":false,\"error\":\"cannot read /tmp/\xEF\xBF\xBD\"}");

    // Name and payload are both written as JSON literals, which keeps a quote in them from ending
    // the string early. The "window.vendelo&&" in front makes the script do nothing on a page that
    // has no such object, instead of throwing.
    EXPECT_EQ(event_script("deep-link", Json("vendelo://x")), R"(window.vendelo&&window.vendelo.__emit("deep-link","vendelo://x"))");
    // U+2028 and U+2029 end a line of a script; every non-ASCII character is escaped.
    EXPECT_EQ(event_script("note", Json { { "t", "a\u2028b\u2029é" } }), R"(window.vendelo&&window.vendelo.__emit("note",{"t":"a\u2028b\u2029\u00e9"}))");
    EXPECT_EQ(event_script("note", Json("\xff")), R"(window.vendelo&&window.vendelo.__emit("note","\ufffd"))");
}

TEST(PageArguments, NamesEventsAndTargets)
{
    for (const char* name : { "deep-link", "install-progress", "a/b:c_d", "X9" })
        EXPECT_TRUE(plain_name(name)) << name;
    for (const char* name : { "", "a b", "a.b", "é", "a\nb", "a'b" })
        EXPECT_FALSE(plain_name(name)) << name;

    // With false the target is optional; with true, as in the table below, a missing or unusable
    // target is an error. A missing payload reads as null.
    auto all = read_page_event(Json { { "event", "page-note" } }, false);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->name, "page-note");
    EXPECT_EQ(all->payload, Json(nullptr));
    EXPECT_FALSE(all->target);

    // The target may be the label itself or an object holding it under "label". A number, or an
    // object with another key, counts as no target at all.
    struct Case {
        Json args;
        std::optional<std::string> target;
        const char* refusal;
    } cases[] = {
        { { { "event", "n" }, { "target", "main" }, { "payload", { 1 } } }, "main", nullptr },
        { { { "event", "n" }, { "target", { { "label", "installer" } } } }, "installer", nullptr },
        { { { "event", "n" } }, std::nullopt, "emit_to needs a target window label" },
        { { { "event", "n" }, { "target", 3 } }, std::nullopt, "emit_to needs a target window label" },
        { { { "event", "n" }, { "target", { { "name", "main" } } } }, std::nullopt, "emit_to needs a target window label" },
        { { { "event", "a b" }, { "target", "main" } }, std::nullopt, "an event needs a name of letters, digits and - / : _" },
        { { { "event", 5 }, { "target", "main" } }, std::nullopt, "an event needs a name of letters, digits and - / : _" },
    };
    for (const auto& c : cases) {
        auto event = read_page_event(c.args, true);
        if (c.refusal) {
            ASSERT_FALSE(event.ok()) << c.args.dump();
            EXPECT_EQ(event.error().message(), c.refusal) << c.args.dump();
        } else {
            ASSERT_TRUE(event.ok()) << c.args.dump();
            EXPECT_EQ(event->target, c.target);
        }
    }
}

// A window the page opens shows only the app's own pages; the label is checked, then
// whether it is taken, then the address.
TEST(PageArguments, WindowRequests)
{
    std::set<std::string> open { "main" };
    // Tells read_window_request which labels are in use. Only "main" is, so the case that reuses
    // it fails on the label before its foreign address is looked at.
    auto taken = [&](const std::string& label) { return open.count(label) > 0; };
    struct Case {
        Json args;
        const char* refusal;
        const char* address;
    } cases[] = {
        { { { "label", "notes" } }, nullptr, "index.html" },
        { { { "label", "notes" }, { "url", "/games.html?id=1#top" } }, nullptr, "games.html?id=1#top" },
        { { { "label", "notes" }, { "url", "index.html?next=https://example.com" } }, nullptr, "index.html?next=https://example.com" },
        { { { "label", "notes" }, { "url", "/" } }, nullptr, "" },
        { { { "label", "notes" }, { "url", "https://example.com/" } }, "a window shows only the app's own pages", nullptr },
        { { { "label", "notes" }, { "url", "//example.com/x" } }, "a window shows only the app's own pages", nullptr },
        { { { "label", "notes" }, { "url", "javascript:alert(1)" } }, "a window shows only the app's own pages", nullptr },
        { { { "label", "notes" }, { "url", "vendelo-asset://localhost/x" } }, "a window shows only the app's own pages", nullptr },
        { { { "label", "main" }, { "url", "https://example.com/" } }, "a window labelled `main` already exists", nullptr },
        { { { "label", "a b" } }, "a window needs a label of letters, digits and - / : _", nullptr },
        { { { "url", "index.html" } }, "a window needs a label of letters, digits and - / : _", nullptr },
    };
    for (const auto& c : cases) {
        auto spec = read_window_request(c.args, taken);
        if (c.refusal) {
            ASSERT_FALSE(spec.ok()) << c.args.dump();
            EXPECT_EQ(spec.error().message(), c.refusal) << c.args.dump();
        } else {
            ASSERT_TRUE(spec.ok()) << c.args.dump() << ": " << spec.error().message();
            EXPECT_EQ(spec->address, c.address);
        }
    }

    auto plain = read_window_request(Json { { "label", "notes" } }, taken);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->title, "Vendelo");
    EXPECT_EQ(plain->width, 800);
    EXPECT_EQ(plain->height, 600);
    // Sizes are cut to whole numbers, not rounded: 1024.7 gives 1024.
    auto sized = read_window_request(Json { { "label", "notes" }, { "title", "Notes" }, { "width", 1024.7 }, { "height", 0 } }, taken);
    ASSERT_TRUE(sized.ok());
    EXPECT_EQ(sized->title, "Notes");
    EXPECT_EQ(sized->width, 1024);
    EXPECT_EQ(sized->height, 600); // below 1: the default
    // A number written as text is not converted; the default of 800 applies.
    EXPECT_EQ(read_window_request(Json { { "label", "notes" }, { "width", "900" } }, taken)->width, 800);
}

TEST(Navigation, OnlyTheAppsPagesStay)
{
    for (const char* uri : { "vendelo-app://localhost/", "vendelo-app://localhost/index.html?view=installer", "about:blank", "about:srcdoc" })
        EXPECT_TRUE(navigation_stays(uri)) << uri;
    // The host is compared whole, so "localhost.example.com" is refused though it starts with
    // "localhost", and about:blank does not pass once a fragment follows it.
    for (const char* uri : { "https://example.com/", "vendelo-app://localhost.example.com/", "vendelo-app://other/", "vendelo-asset://localhost/x",
             "about:blank#x", "file:///etc/passwd", "" })
        EXPECT_FALSE(navigation_stays(uri)) << uri;

    EXPECT_EQ(app_asset_key(""), "/index.html");
    EXPECT_EQ(app_asset_key("/"), "/index.html");
    EXPECT_EQ(app_asset_key("/assets/index.js"), "/assets/index.js");
}

TEST(FileDialogs, FiltersMatchEitherLetterCase)
{
    // Each ASCII letter becomes a pair because glob patterns tell upper from lower case: "mp3"
    // gives "*.[mM][pP]3". Lower case comes first however the extension was written, so "png" and
    // "PNG" give the same pattern. "*" gets no "*." in front, since that would leave out files
    // without a dot.
    struct Case {
        const char* extension;
        const char* glob;
    } globs[] = {
        { "png", "*.[pP][nN][gG]" },
        { "PNG", "*.[pP][nN][gG]" },
        { "mp3", "*.[mM][pP]3" },
        { "tar.gz", "*.[tT][aA][rR].[gG][zZ]" },
        { "*", "*" },
        { "\xc3\xa9", "*.\xc3\xa9" }, // not ASCII: as given
        { "", "*." },
    };
    for (const auto& c : globs)
        EXPECT_EQ(extension_glob(c.extension), c.glob) << c.extension;

    auto options = Json::parse(R"({"filters":[
        {"name":"Images","extensions":["png","jpg"]},
        {"name":"No list"},
        {"extensions":["exe",7,"bat"]},
        {"name":"Empty","extensions":[]},
        "not an entry"]})");
    auto filters = file_filters(options);
    // Three of the five entries remain. The one without a list and the bare string are dropped,
    // while an empty list is kept as a filter without patterns.
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].name, "Images");
    EXPECT_EQ(filters[0].globs, (std::vector<std::string> { "*.[pP][nN][gG]", "*.[jJ][pP][gG]" }));
    EXPECT_EQ(filters[1].name, "");
    // The number 7 is skipped without spoiling the other extensions of its entry, whose missing
    // name became an empty one.
    EXPECT_EQ(filters[1].globs, (std::vector<std::string> { "*.[eE][xX][eE]", "*.[bB][aA][tT]" }));
    EXPECT_EQ(filters[2].name, "Empty");
    EXPECT_TRUE(filters[2].globs.empty());
    // Only a filter for "exe" (in either case) also shows programs.
    EXPECT_FALSE(filters[0].programs);
    EXPECT_TRUE(filters[1].programs);
    EXPECT_FALSE(filters[2].programs);
    EXPECT_TRUE(file_filters(Json::parse(R"({"filters":[{"name":"E","extensions":["EXE"]}]})"))[0].programs);
    // The extension has to equal "exe" as a whole; a longer or shorter one that shares its letters
    // does not count.
    EXPECT_FALSE(file_filters(Json::parse(R"({"filters":[{"name":"E","extensions":["exec","ex"]}]})"))[0].programs);
    // A filters value that is not an array is treated like a missing one: the list comes out
    // empty.
    EXPECT_TRUE(file_filters(Json { { "filters", "png" } }).empty());
    EXPECT_TRUE(file_filters(Json::object()).empty());
}

TEST(FileDialog, FileNamesWithoutAnExtension)
{
    // A dot in first place does not start an extension, so ".profile" has none. "trailing." counts
    // as having one, though nothing follows its dot.
    struct Case {
        const char* name;
        bool without;
    } cases[] = {
        { "run", true },
        { ".profile", true },
        { "a", true },
        { "", true },
        { "game.exe", false },
        { "Game.x86_64", false },
        { "archive.tar.gz", false },
        { "trailing.", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(without_extension(c.name), c.without) << c.name;
}

} // namespace
} // namespace vendelo
