// The reader's grammar, case by case: each row is a text and the root it must give.
#include "velk_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using velk::test::from_json;
using velk::test::to_json;

// One row of the tables below. The name becomes part of the test's name, so it must be unique
// within its table and use only letters, digits and underscores.
struct Case {
    const char* name;
    std::string text;
    const char* expected; // the root as JSON
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The fixture holds no state. Each TEST_P below runs once for each row of each table instantiated
// further down, under names such as "Basics/Conformance.RootMatches/empty".
class Conformance : public testing::TestWithParam<Case> {};

TEST_P(Conformance, RootMatches)
{
    const Case& c = GetParam();
    // Wrapping the parsed root in a Value gives both sides the same type, so the comparison and
    // to_json work on whole trees.
    const velk::Value root(velk::parse(c.text));
    const velk::Value expected = from_json(c.expected);
    EXPECT_EQ(root, expected) << "text:\n"
                              << c.text << "\ngot:      " << to_json(root)
                              << "\nexpected: " << to_json(expected);
}

// Line ends written "\r\n" read exactly like "\n".
TEST_P(Conformance, CrLfReadsLikeLf)
{
    // Puts '\r' before each '\n', so "a 1\na 2" is read as "a 1\r\na 2". A last line without a
    // line end stays as it is, which covers a final line with no '\r' too.
    const Case& c = GetParam();
    std::string crlf;
    for (char ch : c.text) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    // Compared with the "\n" reading rather than with c.expected, so a wrong root fails only
    // RootMatches and this test speaks for line ends alone.
    EXPECT_EQ(velk::Value(velk::parse(crlf)), velk::Value(velk::parse(c.text)));
}

// A key line closes the sections whose key stands at its own indentation or deeper. In
// "dedent_to_middle_level", d at 2 closes b at 2 but not a at 0, so it lands in a. A key with a
// value opens nothing, which is why a deeper line after it becomes its sibling. Texts that are not
// plain numbers, such as "5.", "1e5" and "+5", stay strings.
const Case basics[] = {
    { "empty", "", "{}" },
    { "only_blank_and_comments", "  \n\n\t\n# note\n// other\n   # indented\n###\nx 1\n###\n", "{}" },
    { "plain_values",
        "s hello world\ni 42\nn -7\nf 1.5\nt true\nfa false\nnu null\nq \"quoted text\"\nsq 'single'\nz 007",
        R"({"s":"hello world","i":42,"n":-7,"f":1.5,"t":true,"fa":false,"nu":null,"q":"quoted text","sq":"single","z":7})" },
    { "version_like_texts", "a 0.1.11\nb 1.0\nc 5.\nd 1e5\ne +5", R"({"a":"0.1.11","b":1.0,"c":"5.","d":"1e5","e":"+5"})" },
    { "later_line_wins", "a 1\na 2", R"({"a":2})" },
    { "section_by_indentation", "s\n  a 1\n  b\n    c x\nd 2", R"({"s":{"a":1,"b":{"c":"x"}},"d":2})" },
    { "section_with_colon", "s:\n  a 1", R"({"s":{"a":1}})" },
    { "section_written_twice_keeps_only_second", "s\n  a 1\n  b 2\ns\n  c 3", R"({"s":{"c":3}})" },
    { "empty_section_at_end", "a 1\ns", R"({"a":1,"s":{}})" },
    { "deeper_key_under_valued_key_is_a_sibling", "a 1\n  b 2\nc\n  d 3\n    e 4", R"({"a":1,"b":2,"c":{"d":3,"e":4}})" },
    { "dedent_to_middle_level", "a\n  b\n    c 1\n  d 2\ne 3", R"({"a":{"b":{"c":1},"d":2},"e":3})" },
    { "tabs_and_spaces_count_alike", "a\n\tb 1\n c 2", R"({"a":{"b":1,"c":2}})" },
    { "not_key_lines_are_skipped", "(x) 1\n:y 2\n[z] 3\n/p 4\n-q 5\nok 6", R"({"ok":6})" },
    { "not_key_line_closes_nothing", "s\n  a 1\n(x)\n  b 2", R"({"s":{"a":1,"b":2}})" },
    { "unicode_white_space_indents", "s\n\u3000a 1\n\u00a0b 2", R"({"s":{"a":1,"b":2}})" },
    { "unicode_white_space_trims_but_does_not_end_key", "a\u00a0b 1\u2003\nc\u2028", R"({"a\u00a0b":1,"c":{}})" },
    { "byte_order_mark_is_not_white_space", "\xEF\xBB\xBF"
                                            "a 1",
        R"({"\ufeffa":1})" },
};

// An inline comment needs a space before its mark and some value before that space: "a#b" and
// "#fc4c44" are values, while "b # c" is cut to "b". The cut comes before quotes are looked at, so
// 'x #y' leaves the lone opening quote in the value.
const Case comments[] = {
    { "inline_comments", "a value // note\nb a # b\nc #fc4c44\nd a#b\ne x\t# tab does not start one\nf //x",
        R"({"a":"value","b":"a","c":"#fc4c44","d":"a#b","e":"x\t# tab does not start one","f":"//x"})" },
    { "quotes_do_not_protect_comments", "a 'x #y'\nb \"p // q\"", R"({"a":"'x","b":"\"p"})" },
    { "block_comment_region", "a 1\n###\nb 2\n  ###\nc 3", R"({"a":1,"c":3})" },
    { "unclosed_block_comment_runs_to_end", "a 1\n###\nb 2", R"({"a":1})" },
    { "hash_words_are_comments", "#a 1\n//b 2\n#!x 3\nc 4", R"({"c":4})" },
};

// The parts follow the key without a blank, in the order (type), [constraints], :marker, and the
// value starts after the next blank. Brackets nest: "[a[b]c]" is one constraint, but in "u[a]b] 7"
// it ends at the first "]" and "b] 7" is the value. In the last row the refused keys open no
// section and close none, so a, b and c all end up in s.
const Case keys[] = {
    { "type_annotation_casts", "a(int) 5\nb(float) 2\nc(bool) true\nd(string) 'q'\ne(other) 7",
        R"({"a":5,"b":2.0,"c":true,"d":"'q'","e":7})" },
    { "blank_before_annotation_makes_it_value_text", "k (int) 5", R"({"k":"(int) 5"})" },
    { "annotation_without_close_is_dropped", "k(int 5", R"({"k":"int 5"})" },
    { "annotation_on_empty_value_makes_section", "k(int)\n  a 1\nr(random)", R"({"k":{"a":1},"r":{}})" },
    { "constraints_and_markers_are_not_value", "k[min:1, max:9]:m 5\nj[a[b]c] 6\nu[a]b] 7", R"({"k":5,"j":6,"u":"b] 7"})" },
    { "unclosed_constraints_leave_no_value", "k[min:1 5\n  a 1", R"({"k":{"a":1}})" },
    { "marker_without_blank_is_not_value", "port:8080\nlist:8080\n  - a", R"({"port":{},"list":["a"]})" },
    { "annotation_must_follow_key_directly", "k:m(int) 5", R"({"k":5})" },
    { "exclamation_words_are_keys", "!foo 1\n!active more\n!include\n!use", R"({"!foo":1,"!active":"more","!include":{},"!use":{}})" },
    { "refused_keys_vanish_and_close_nothing",
        "s\n  __proto__\n    a 1\n  b 2\nprototype 5\nconstructor\n  c 3",
        R"({"s":{"a":1,"b":2,"c":3}})" },
};

// A key without a value becomes a list or an object by the line right after it, so a comment there
// already makes it an object. An item becomes an object only if lines of its own follow it deeper;
// otherwise its whole text is one scalar, as "name b" is. Only one list takes items at a time:
// once tags opens inside the first item, "- name b" has no list to join and is dropped, and y goes
// to the first item.
const Case lists[] = {
    { "list_of_scalars", "l\n  - 1\n  - two words\n  - 'x'\n  - 1.5", R"({"l":[1,"two words","x",1.5]})" },
    { "list_with_colon_key", "l:\n  - a", R"({"l":["a"]})" },
    { "items_at_key_indentation_are_dropped", "l\n- 1\n- 2", R"({"l":[]})" },
    { "comment_before_items_makes_object", "l\n  # note\n  - 1\n  - 2", R"({"l":{}})" },
    { "dash_alone_adds_nothing_and_closes_when_shallow", "l\n  - 1\n  -\n  -  \n  - 2\n-\n  - 3", R"({"l":[1,2]})" },
    { "shallow_item_does_not_close_list", "s\n  l\n    - 1\n  - x\n    - 2", R"({"s":{"l":[1,2]}})" },
    { "deeper_item_is_same_list", "l\n  - 1\n    - 2", R"({"l":[1,2]})" },
    { "item_text_inline_comment", "l\n  - a // c\n  - b # d", R"({"l":["a","b"]})" },
    { "item_without_children_is_not_annotated", "l\n  - n(int) 5", R"({"l":["n(int) 5"]})" },
    { "item_with_children_is_object", "l\n  - name a\n    x 1\n  - name b", R"({"l":[{"name":"a","x":1},"name b"]})" },
    { "item_key_without_value_is_empty_object", "l\n  - box\n    x 1", R"({"l":[{"box":{},"x":1}]})" },
    { "item_annotation_casts_even_empty", "l\n  - n(int)\n    x 1\n  - m(int) 7\n    y 2", R"({"l":[{"n":0,"x":1},{"m":7,"y":2}]})" },
    { "item_not_key_line_goes_under_value", "l\n  - -5\n    x 1\n  - [a]\n    y 2\n  - :z\n    w 3",
        R"({"l":[{"_value":-5,"x":1},{"_value":"[a]","y":2},{"_value":":z","w":3}]})" },
    // A quoted text is a key line (quotes are not excluded), so the item is keyed by it.
    { "item_quoted_text_is_a_key_line", "l\n  - 'q'\n    x 1\n  - \"a b\"\n    y 2",
        R"({"l":[{"'q'":{},"x":1},{"\"a":"b\"","y":2}]})" },
    { "item_allows_refused_keys", "l\n  - __proto__ 1\n    x 2", R"({"l":[{"__proto__":1,"x":2}]})" },
    { "item_ignores_markers", "l\n  - w:random 1 2\n    x 1", R"({"l":[{"w":{},"x":1}]})" },
    { "children_test_skips_comment_and_items", "l\n  - a\n    # c\n  - b\n    - c", R"({"l":["a","b","c"]})" },
    { "children_test_counts_directive_lines", "l\n  - a\n    !lock\n  - b", R"({"l":[{"a":{}},"b"]})" },
    { "list_survives_deeper_sibling_keys", "l\n  - 1\n  k v\n  - 2", R"({"l":[1,2],"k":"v"})" },
    // A deeper key line may replace the open list itself; later items then have no list to join.
    { "list_replaced_by_deeper_key_line", "l\n  - 1\n  l 2\n  - 3\nk 4", R"({"l":2,"k":4})" },
    { "list_replaced_by_deeper_section", "s\n  l\n    - 1\n    l\n      a 2\n    - 3\nk 4", R"({"s":{"l":{"a":2}},"k":4})" },
    { "key_line_at_list_indentation_closes_list", "l\n  - 1\nk v\n  - 2", R"({"l":[1],"k":"v"})" },
    { "new_list_ends_old_list_for_good", "a\n  - 1\n  b\n    - 2\n  - 3", R"({"a":[1],"b":[2]})" },
    { "list_inside_section", "s\n  l\n    - x\n  k 1", R"({"s":{"l":["x"],"k":1}})" },
    { "nested_list_in_item_drops_later_outer_items",
        "l\n  - name a\n    tags\n      - x\n  - name b\n    y 2",
        R"({"l":[{"name":"a","tags":["x"],"y":2}]})" },
    // A new item closes every deeper container, sections opened inside the previous item included.
    { "item_after_nested_section_keeps_its_lines",
        "l\n  - name a\n    sub\n      x 1\n  - name b\n    y 2\n  - name c\n    sub\n      z 3\n    w 4",
        R"({"l":[{"name":"a","sub":{"x":1}},{"name":"b","y":2},{"name":"c","sub":{"z":3},"w":4}]})" },
    // Deeper items stay below an open earlier item; their own lines find no container. The array
    // grows meanwhile, and the earlier item must still take the lines meant for it.
    { "deeper_items_under_open_item",
        "l\n  - a\n    k 1\n    - b\n      m 2\n    - c\n    - d\n    - e\n    - f\n    k2 3",
        R"({"l":[{"a":{},"k":1,"k2":3},{"b":{}},"c","d","e","f"]})" },
    // Keys added next to an open list move it in memory; items after them still reach it.
    { "list_keeps_items_while_its_container_grows", "l\n  - 1\n  k1 v\n  k2 v\n  k3 v\n  k4 v\n  k5 v\n  - 2",
        R"({"l":[1,2],"k1":"v","k2":"v","k3":"v","k4":"v","k5":"v"})" },
    { "list_markers_open_lists", "a:unique\n  - 1\nb:geo\nc:join 5\nd:random\n  - x", R"({"a":[1],"b":[],"c":5,"d":["x"]})" },
    { "random_marker_weights_make_a_list", "k:random 70 20 10\n  - a\n  - b\n  - c", R"({"k":["a","b","c"]})" },
    { "random_marker_without_numbers_keeps_text", "k:random red blue", R"({"k":"red blue"})" },
    { "random_marker_with_some_numbers", "k:random 1 red\n  - a", R"({"k":["a"]})" },
    { "inherit_marker_makes_section", "k:inherit base\n  a 1\nj:inherit base\n  - x", R"({"k":{"a":1},"j":["x"]})" },
};

// A block takes the lines indented deeper than its key, and a line at the key's indentation ends
// it. With "|" each line is trimmed; with "|+" the first line sets the base. With a base of 4, "x"
// at 4 gives "x", "y" at 6 keeps two spaces, and "z" at 2 has less than the base to lose and gives
// "z".
const Case blocks[] = {
    { "block_value", "b |\n  line one\n  line two\nc 1", R"({"b":"line one\nline two","c":1})" },
    { "block_skips_blank_comment_and_directive_lines", "b |\n  one\n\n  # c\n  // d\n  !lock\n  two\nc 1",
        R"({"b":"one\ntwo","c":1})" },
    { "block_keeps_inline_comment_marks", "b |\n  a // b # c", R"({"b":"a // b # c"})" },
    { "block_comment_toggles_inside_block", "b |\n  x\n###\n  y\n###\n  z", R"({"b":"x\nz"})" },
    { "block_stored_at_end_of_text", "b |\n  x", R"({"b":"x"})" },
    { "block_without_lines_is_empty", "b |\nc 1", R"({"b":"","c":1})" },
    { "block_keep_relative_indentation", "b |+\n    x\n      y   \n  z\nc 1", R"({"b":"x\n  y\nz","c":1})" },
    { "block_plain_trims_lines", "b |\n    x\n      y", R"({"b":"x\ny"})" },
    { "block_in_section", "s\n  b |\n    x\n  c 1\nd 2", R"({"s":{"b":"x","c":1},"d":2})" },
    { "block_line_at_key_indentation_ends_it", "s\n  b |\n  c 1", R"({"s":{"b":"","c":1}})" },
    { "block_takes_item_and_key_lines", "b |\n  - a\n  k: v\nc 1", R"({"b":"- a\nk: v","c":1})" },
    { "block_keeps_non_ascii", "b |+\n  \u00e9t\u00e9\n  \u3000x", R"({"b":"\u00e9t\u00e9\n\u3000x"})" },
};

// When the "|+" base indentation would cut into a multi-byte white-space character, the whole
// character stays.
const Case block_cuts[] = {
    { "relative_cut_never_splits_a_character", "b |+\n  x\n \u00a0y", R"({"b":"x\n\u00a0y"})" },
};

// The last argument names each test after its row; without it GoogleTest would number them, and
// adding a row would shift the names after it. A new table runs only once it has a line like
// these.
INSTANTIATE_TEST_SUITE_P(Basics, Conformance, testing::ValuesIn(basics), [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Comments, Conformance, testing::ValuesIn(comments), [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Keys, Conformance, testing::ValuesIn(keys), [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Lists, Conformance, testing::ValuesIn(lists), [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Blocks, Conformance, testing::ValuesIn(blocks), [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(BlockCuts, Conformance, testing::ValuesIn(block_cuts), [](const auto& info) { return std::string(info.param.name); });

// ---- the document record: flags, includes, uses ----

TEST(Document, FlagsStartFalseAndDirectivesSetThem)
{
    // No directive at all, so this catches a flag that starts out set; the second text could not
    // show that.
    const auto plain = velk::parse_document("a 1");
    EXPECT_FALSE(plain.active || plain.lock || plain.tool || plain.schema || plain.llm);

    // Directives count at any indentation and even among the lines of a block. There "!active"
    // sets its flag without ending the block or joining its text, so b is still "x\ny".
    const auto doc = velk::parse_document("!llm\n  !lock\n!tool\n!schema\nb |\n  x\n  !active\n  y\n");
    EXPECT_TRUE(doc.llm && doc.lock && doc.tool && doc.schema && doc.active);
    EXPECT_EQ(velk::Value(doc.root), from_json(R"({"b":"x\ny"})"));
}

TEST(Document, DirectivesActInsideBlockComments)
{
    // The region hides "k 1" from the root but not the two directives, so text commented out this
    // way can still switch the document to active mode or add an include.
    const auto doc = velk::parse_document("###\n!active\n!include a.velk\nk 1\n###");
    EXPECT_TRUE(doc.active);
    ASSERT_EQ(doc.includes.size(), 1u);
    EXPECT_TRUE(doc.root.as_object().empty());
}

TEST(Document, ModeLines)
{
    // The last line that speaks about the mode wins, whether "!active" or "#!mode:". Any mode
    // other than "active" clears the flag, an empty one included, and the mode's text ends at a
    // further colon, so " active :more" reads as "active". To the root these "#!" lines are
    // comments.
    struct {
        const char* text;
        bool active;
    } cases[] = {
        { "!active\n#!mode: static", false },
        { "#!mode:active", true },
        { "#!mode: active :more", true },
        { "#!mode:", false },
        { "!active\n#!mode:other", false },
        { "#!mode:static\n!active", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(velk::parse_document(c.text).active, c.active) << c.text;
}

TEST(Document, Includes)
{
    // A path ends at the first blank, space or tab, and the trimmed rest is the alias, inner
    // blanks kept. Without one, the alias is the last part of the path after "/" or "\\", less its
    // ending. That ending is matched as ".velk" or ".VELK" only, so "z.Velk" stays whole.
    const auto doc = velk::parse_document(
        "!include a/b/c.velk\n!include x\\y.VELK\n!include z.Velk\n!include p  named alias \n!include   q.velk\tw\n!include plain");
    const std::vector<velk::Include> expected = {
        { "a/b/c.velk", "c" },
        { "x\\y.VELK", "y" },
        { "z.Velk", "z.Velk" },
        { "p", "named alias" },
        { "q.velk", "w" },
        { "plain", "plain" },
    };
    EXPECT_EQ(doc.includes, expected);
    EXPECT_TRUE(doc.root.as_object().empty());
}

TEST(Document, Uses)
{
    // Five lines give four entries, because a name without "@" is ignored. The alias follows "as",
    // or else is the part after the last "/": "@x/y/z" gives "z", while "@solo" has no slash and
    // keeps its "@".
    const auto doc = velk::parse_document("!use @std/list\n!use @a/b as  c \n!use plain\n!use @solo\n!use  @x/y/z");
    const std::vector<velk::Use> expected = { { "@std/list", "list" }, { "@a/b", "c" }, { "@solo", "@solo" }, { "@x/y/z", "z" } };
    EXPECT_EQ(doc.uses, expected);
    EXPECT_TRUE(doc.root.as_object().empty());
}

// ---- metadata in active mode ----

TEST(Metadata, RecordedOnlyWhenActive)
{
    // The same kind of annotation and marker as below, but with no "!active" line nothing may be
    // recorded.
    EXPECT_TRUE(velk::parse_document("k(int) 5\nj:m 1").metadata.empty());
    const auto doc = velk::parse_document("!active\nplain 1\nk(int) 5\nj: v\ns:\n  x 1");
    // Metadata is grouped by the path of the parent section, with "" for the top level. The group
    // "s" is absent because its only key, x, carries no annotation or marker.
    ASSERT_EQ(doc.metadata.size(), 1u);
    const auto& top = doc.metadata.at("");
    EXPECT_EQ(top.size(), 3u);
    EXPECT_FALSE(top.contains("plain"));
    EXPECT_EQ(top.at("k").type_hint, "int");
    // A colon with nothing after it still counts as a marker, one with an empty name, so "j: v"
    // and "s:" are recorded while "plain 1" is not.
    EXPECT_EQ(top.at("j").markers, std::vector<std::string> { "" });
    EXPECT_EQ(top.at("s").markers, std::vector<std::string> { "" });
}

TEST(Metadata, ParentPathFollowsSectionKeysOnly)
{
    // Section keys are joined with dots, so k is found under "a.b". Lists and their items add
    // nothing to the path, which puts m under "" although it stands two levels deep.
    const auto doc = velk::parse_document("!active\na\n  b\n    k(int) 5\nl\n  - item\n    m(bool) true\n  - n(int) 3\n    x 1");
    ASSERT_TRUE(doc.metadata.contains("a.b"));
    EXPECT_EQ(doc.metadata.at("a.b").at("k").type_hint, "int");
    // The list item's own key is not recorded; the key line below it is, under the top level.
    ASSERT_TRUE(doc.metadata.contains(""));
    EXPECT_TRUE(doc.metadata.at("").contains("m"));
    EXPECT_FALSE(doc.metadata.at("").contains("n"));
}

TEST(Metadata, ConstraintsMarkersAndArgs)
{
    // Covers the pieces a line can carry: numbers after random and the name after inherit become
    // args, and chained markers keep their order. Blanks after the commas between constraints are
    // dropped, but those between enum values are kept, hence " b".
    const auto doc = velk::parse_document(
        "!active\nw:random 70 20 10\n  - a\n  - b\n  - c\nh:inherit  base \nc[min:1, max:5, required]:x:y 3\nc2[enum:a| b|c]");
    const auto& top = doc.metadata.at("");
    EXPECT_EQ(top.at("w").args, (std::vector<std::string> { "70", "20", "10" }));
    EXPECT_EQ(top.at("w").markers, std::vector<std::string> { "random" });
    EXPECT_EQ(top.at("h").args, std::vector<std::string> { "base" });
    const auto& c = top.at("c");
    // Stops the test here if there are no constraints, since the next lines dereference them.
    ASSERT_TRUE(c.constraints);
    EXPECT_EQ(c.constraints->min, 1.0);
    EXPECT_EQ(c.constraints->max, 5.0);
    EXPECT_TRUE(c.constraints->required);
    EXPECT_EQ(c.markers, (std::vector<std::string> { "x", "y" }));
    EXPECT_EQ(top.at("c2").constraints->enum_values, (std::vector<std::string> { "a", " b", "c" }));
    // Metadata leaves the root as it would be without it: the weights and the inherited name
    // appear only as args, and c2, having no value, is an empty object.
    EXPECT_EQ(velk::Value(doc.root), from_json(R"({"w":["a","b","c"],"h":{},"c":3,"c2":{}})"));
}

TEST(Metadata, LaterLineReplacesEarlierEntry)
{
    // The second line replaces the whole entry instead of adding to it, so the "int" of the first
    // must be gone and not stand beside the marker "m".
    const auto doc = velk::parse_document("!active\nk(int) 1\nk:m 2");
    const auto& meta = doc.metadata.at("").at("k");
    EXPECT_FALSE(meta.type_hint);
    EXPECT_EQ(meta.markers, std::vector<std::string> { "m" });
}

TEST(Metadata, RecordedAfterTheLinesRemovals)
{
    // The line of k closes b before its metadata is filed, so the parent path is "a". Recording it
    // any earlier would file it under "a.b".
    const auto doc = velk::parse_document("!active\na\n  b\n    x 1\n  k(int) 2");
    EXPECT_TRUE(doc.metadata.at("a").contains("k"));
}

TEST(Parse, KeepsOnlyTheRootOfTheDocument)
{
    // The text sets a flag, an include and metadata besides the root, so parse has something to
    // leave out.
    const std::string text = "!active\n!include a.velk\ns\n  k(int) 5";
    EXPECT_EQ(velk::Value(velk::parse(text)), velk::parse_document(text).root);
}

} // namespace
