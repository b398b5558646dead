/*
 * Checks how JSON text becomes typed values and which error each refused form gives. Text first
 * goes through parse_json_keeping_duplicates, which keeps repeated keys so that the record step
 * can refuse them; read_json then uses the JsonRead specialization of the wanted type. The
 * specializations here tie members to keys with a RecordReader and then run it, and the order in
 * which fields are named is also the order of elements when a record comes as an array. Further
 * tests cover scalars, path fields, broken text and deep nesting. The error texts are compared
 * word for word, so a changed wording shows up here.
 */
#include "util/json_read.h"

#include <gtest/gtest.h>

namespace vendelo {

namespace {

// A record shaped like the Store's download arguments: two required texts, one optional.
struct Download {
    std::string id;
    std::string package;
    std::optional<std::string> sha256;
};

} // namespace

// A specialization has to stand in the namespace of its template, so the unnamed namespace is
// closed before it and opened again after. It also has to come before the first use of
// read_json<Download>.
template<>
struct JsonRead<Download> {
    static Result<Download> read(const Json& value)
    {
        Download out;
        // This name, not that of the C++ type, is what errors show: "expected struct
        // DownloadArgs".
        RecordReader record("DownloadArgs");
        // Only ties the fields to members of `out`; they are filled when read() runs below. The
        // order matters: in an array, id is the first element, package the second and sha256 the
        // third.
        record.required("id", out.id).required("package", out.package).optional("sha256", out.sha256);
        // Leaves with the error on failure, so a record filled halfway does not reach the caller.
        TRY_STATUS(record.read(value));
        return out;
    }
};

namespace {

// The tables hold well-formed JSON, so the errors they expect come from the record step and not
// from the parser.
Result<Download> read_text(std::string_view text)
{
    auto parsed = parse_json_keeping_duplicates(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return read_json<Download>(parsed.value());
}

TEST(RecordReader, AcceptedForms)
{
    // For an optional field, null means the same as leaving it out. Unknown keys are skipped even
    // when repeated, since only a known field is refused as a duplicate. An array of two is enough
    // here because the one field it lacks is optional and last.
    struct Case {
        const char* json;
        const char* id;
        const char* package;
        std::optional<std::string> sha256;
    } cases[] = {
        { R"({"id":"a","package":"p"})", "a", "p", std::nullopt },
        { R"({"package":"p","sha256":"ff","id":"a"})", "a", "p", "ff" },
        { R"({"id":"a","package":"p","sha256":null})", "a", "p", std::nullopt },
        { R"({"id":"a","package":"p","unknown":[1,2],"unknown":3})", "a", "p", std::nullopt },
        { R"(["a","p"])", "a", "p", std::nullopt },
        { R"(["a","p","ff"])", "a", "p", "ff" },
        { R"(["a","p",null])", "a", "p", std::nullopt },
    };
    for (const auto& c : cases) {
        auto read = read_text(c.json);
        ASSERT_TRUE(read.ok()) << c.json << ": " << read.error().message();
        EXPECT_EQ(read->id, c.id) << c.json;
        EXPECT_EQ(read->package, c.package) << c.json;
        EXPECT_EQ(read->sha256, c.sha256) << c.json;
    }
}

TEST(RecordReader, RefusedForms)
{
    // Of several missing fields the first in the order of declaration is named: {} lacks both and
    // reports id. A null for a required text is a wrong type, not a missing field. An array that
    // is too short reports the full count of 3, optional field included, although two elements
    // would do.
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        { R"({"id":"a","id":"b","package":"p"})", "duplicate field `id`" },
        { R"({"id":"a"})", "missing field `package`" },
        { R"({})", "missing field `id`" },
        { R"({"id":"a","package":null})", "invalid type: null, expected a string" },
        { R"({"id":1,"package":"p"})", "invalid type: integer, expected a string" },
        { R"("x")", "invalid type: string, expected struct DownloadArgs" },
        { R"(7)", "invalid type: integer, expected struct DownloadArgs" },
        { R"(true)", "invalid type: boolean `true`, expected struct DownloadArgs" },
        { R"(["a"])", "invalid length 1, expected struct DownloadArgs with 3 elements" },
        { R"([])", "invalid length 0, expected struct DownloadArgs with 3 elements" },
        { R"(["a","p","s","extra"])", "invalid length 4, expected fewer elements in array" },
        { R"(["a",2])", "invalid type: integer, expected a string" },
    };
    for (const auto& c : cases) {
        auto read = read_text(c.json);
        ASSERT_FALSE(read.ok()) << c.json;
        EXPECT_EQ(read.error().message(), c.error) << c.json;
    }
}

// Optional fields between required ones, as in a library item: a short array names
// its own length, whichever required field it lacks.
struct Entry {
    std::string id;
    std::optional<std::string> icon;
    std::optional<std::string> banner;
    // The last required field, in fourth place, so it decides how short an array may be: three
    // elements are refused, four accepted.
    std::int64_t added_at = 0;
    std::optional<std::string> version;
};

} // namespace

template<>
struct JsonRead<Entry> {
    static Result<Entry> read(const Json& value)
    {
        Entry out;
        RecordReader record("Entry");
        record.required("id", out.id).optional("icon", out.icon).optional("banner", out.banner);
        // Goes on with the same reader, so addedAt is the fourth element and version the fifth.
        // The key is spelled differently from the member.
        record.required("addedAt", out.added_at).optional("version", out.version);
        TRY_STATUS(record.read(value));
        return out;
    }
};

namespace {

TEST(RecordReader, ArrayWithOptionalGaps)
{
    // Lengths 0 to 3 fail for want of addedAt, 4 and 5 pass, and 6 is one too many. In the last
    // row the length is fine, but null in a required place is a wrong type.
    struct Case {
        const char* json;
        const char* error; // nullptr: accepted
        std::int64_t added_at;
    } cases[] = {
        { R"([])", "invalid length 0, expected struct Entry with 5 elements", 0 },
        { R"(["a"])", "invalid length 1, expected struct Entry with 5 elements", 0 },
        { R"(["a","i"])", "invalid length 2, expected struct Entry with 5 elements", 0 },
        { R"(["a",null,null])", "invalid length 3, expected struct Entry with 5 elements", 0 },
        { R"(["a",null,null,7])", nullptr, 7 },
        { R"(["a","i","b",7,"1.0"])", nullptr, 7 },
        { R"(["a",null,null,7,null,"x"])", "invalid length 6, expected fewer elements in array", 0 },
        { R"(["a",null,null,null])", "invalid type: null, expected i64", 0 },
    };
    for (const auto& c : cases) {
        auto parsed = parse_json_keeping_duplicates(c.json);
        ASSERT_TRUE(parsed.ok()) << c.json;
        auto read = read_json<Entry>(parsed.value());
        if (c.error) {
            ASSERT_FALSE(read.ok()) << c.json;
            EXPECT_EQ(read.error().message(), c.error) << c.json;
        } else {
            ASSERT_TRUE(read.ok()) << c.json << ": " << read.error().message();
            EXPECT_EQ(read->added_at, c.added_at) << c.json;
        }
    }
}

TEST(JsonRead, ScalarKinds)
{
    // Moves the value out of the temporary result, so that the lines below can read it at once.
    auto parse = [](std::string_view text) { return parse_json_keeping_duplicates(text).release_value(); };
    EXPECT_EQ(read_json<std::int64_t>(parse("-5")).value(), -5);
    EXPECT_EQ(read_json<std::int64_t>(parse("9223372036854775807")).value(), INT64_MAX);
    EXPECT_EQ(read_json<std::int64_t>(parse("1.5")).error().message(), "invalid type: floating point, expected i64");
    // The way a number is written decides its kind: 1e3 equals 1000 but still counts as floating
    // point.
    EXPECT_EQ(read_json<std::int64_t>(parse("1e3")).error().message(), "invalid type: floating point, expected i64");
    // 2^64 - 1 is an integer but too large for i64, so the error speaks of an invalid value and
    // not of an invalid type. The -1 for u64 is the same case at the other end.
    EXPECT_EQ(read_json<std::int64_t>(parse("18446744073709551615")).error().message(),
        "invalid value: integer, expected i64");
    EXPECT_EQ(read_json<std::uint64_t>(parse("-1")).error().message(), "invalid value: integer, expected u64");
    // An integer is accepted where a double is wanted, though not the other way round.
    EXPECT_EQ(read_json<double>(parse("2")).value(), 2.0);
    EXPECT_EQ(read_json<double>(parse("\"2\"")).error().message(), "invalid type: string, expected f64");
    EXPECT_EQ(read_json<bool>(parse("{}")).error().message(), "invalid type: map, expected a boolean");
    // A bad element fails the whole list, with the error that the element alone would give.
    EXPECT_EQ(read_json<std::vector<std::string>>(parse("[\"a\",1]")).error().message(), "invalid type: integer, expected a string");
    EXPECT_EQ(read_json<std::vector<std::string>>(parse("\"a\\\"b\"")).error().message(),
        "invalid type: string, expected a sequence");
    EXPECT_EQ(json_unknown_variant({ "GAME", "APP" }).message(), "unknown variant, expected `GAME` or `APP`");
}

TEST(JsonParse, RepeatedKeysAreKeptAndCanBeDropped)
{
    auto parsed = parse_json_keeping_duplicates(R"({"a":1,"b":{"c":1,"c":2},"a":3})").release_value();
    // Both entries for "a" count, beside "b".
    EXPECT_EQ(parsed.size(), 3u);
    // Of repeated keys the last one wins, here and in json_without_duplicates, which also goes
    // into nested objects: the inner "c" ends up as 2.
    EXPECT_EQ(*json_member(parsed, "a"), 3);
    EXPECT_EQ(json_member(parsed, "zz"), nullptr);
    EXPECT_EQ(json_without_duplicates(parsed).dump(), R"({"a":3,"b":{"c":2}})");
    EXPECT_FALSE(parse_json_keeping_duplicates("{\"a\":").ok());
    EXPECT_FALSE(parse_json_keeping_duplicates("[1] 2").ok());
}

// Sign-in arguments cut off or mistyped: the error says where reading stopped, never what it read.
TEST(JsonParse, ErrorsNeverQuoteTheText)
{
    const std::string_view secret = "hunter2";
    // In the raw literals \q reaches the parser as a backslash and a letter. The ordinary literals
    // are there to put a real control character and a real line break into the text.
    const std::pair<const char*, const char*> cases[] = {
        { R"({"password":"hunter2)", "missing closing quote" },
        { R"({"password":"hun\qter2"})", "forbidden character after backslash" },
        { "{\"password\":\"hunter2\u0001\"}", "control character" },
        { R"({"password":"hunter2"}} x)", "expected end of input" },
        { R"({"password":"hunter2"})"
          "\n'hunter2'",
            "expected end of input" },
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        auto parsed = parse_json_keeping_duplicates(text);
        ASSERT_FALSE(parsed.ok());
        const std::string message = parsed.error().full_text();
        EXPECT_EQ(message.find(secret), std::string::npos) << message;
        // Position and reason must still be given, or an error that said nothing at all would pass
        // the check above.
        EXPECT_NE(message.find("parse error at line"), std::string::npos) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
}

// Deeper than the stack would bear in the recursive steps after parsing (copy, print, dedupe).
TEST(JsonParse, NestingDeeperThanTheLimitIsRefused)
{
    // Writes `open` depth times, then 1, then `close` as often. An empty `close` gives a text that
    // stops in the middle.
    auto nested = [](std::size_t depth, std::string_view open, std::string_view close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i)
            text += open;
        text += "1";
        for (std::size_t i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    const std::string refusal = "JSON nested deeper than 512 levels";
    // Objects and arrays count alike: 256 pairs make 512 levels, which just pass. The text cut
    // short gets the depth error and not one about its missing end, so the limit takes effect
    // while reading and not after it.
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        { "arrays at the limit", nested(512, "[", "]"), true },
        { "objects and arrays at the limit", nested(256, "{\"a\":[", "]}"), true },
        { "arrays one past", nested(513, "[", "]"), false },
        { "objects one past", nested(513, "{\"a\":", "}"), false },
        { "200,000 levels, cut short", nested(200000, "[", ""), false },
        { "200,000 levels under an argument", "{\"path\":\"x\",\"deep\":" + nested(200000, "[{\"k\":", "}]") + "}", false },
    };
    for (const auto& c : cases) {
        auto parsed = parse_json_keeping_duplicates(c.text);
        ASSERT_EQ(parsed.ok(), c.ok) << c.what;
        if (c.ok) {
            // Both calls have to go through all 512 levels. No key is repeated within an object,
            // so dropping duplicates must leave the printed text unchanged.
            EXPECT_EQ(json_without_duplicates(parsed.value()).dump(), parsed.value().dump()) << c.what;
        } else {
            EXPECT_EQ(parsed.error().message(), refusal) << c.what;
            // The kind lets a caller tell this refusal from a plain syntax error, which has the
            // kind `other`, as the last check shows.
            EXPECT_EQ(parsed.error().kind(), ErrorKind::too_deep) << c.what;
        }
    }
    EXPECT_EQ(parse_json_keeping_duplicates("[1] 2").error().kind(), ErrorKind::other);
}

// A path cut at a NUL names another file, so a field that names files refuses one: a text,
// each text of a list, an optional one when present. Other fields keep theirs.
TEST(JsonRead, PathFieldsRefuseANul)
{
    struct Paths {
        std::string path;
        std::vector<std::string> sources;
        std::optional<std::string> folder;
        std::string label;
    };
    // Paths is local to this test, so no JsonRead can be specialized for it; the reader is run
    // directly and only its status is kept.
    auto read = [](std::string_view text) -> Status {
        Paths out;
        RecordReader record("Paths");
        // path() takes a single text as well as a list. The label goes through required() for
        // contrast, and the first row shows that it may hold a NUL.
        record.path("path", out.path).path("sources", out.sources).optional_path("folder", out.folder).required("label", out.label);
        return record.read(parse_json_keeping_duplicates(text).value());
    };
    const std::string refusal = "invalid value: string, expected a path without NUL";
    struct Case {
        const char* text;
        std::string error; // empty: read
    } cases[] = {
        { R"({"path":"/a","sources":["/b"],"label":"x\u0000y"})", "" },
        { R"({"path":"/a","sources":[],"folder":null,"label":""})", "" },
        { R"({"path":"/a\u0000b","sources":[],"label":""})", refusal },
        { R"({"path":"/a","sources":["/ok","/a\u0000b"],"label":""})", refusal },
        { R"({"path":"/a","sources":[],"folder":"/a\u0000b","label":""})", refusal },
        { R"(["/a\u0000b",[],null,""])", refusal },
        { R"({"path":1,"sources":[],"label":""})", "invalid type: integer, expected a string" },
    };
    for (const auto& c : cases) {
        auto status = read(c.text);
        EXPECT_EQ(status.ok() ? "" : status.error().message(), c.error) << c.text;
    }
}

} // namespace
} // namespace vendelo
