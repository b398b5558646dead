// A read's own limits (ReadOptions) and the report of a limit that cut the text: a caller that
// writes a tree back must learn that it holds less than the text did.
#include "velk/velk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads the text for its report alone and drops the tree. With the options left out the library's
// default limits apply.
velk::Cut cut_of(std::string_view text, const velk::ReadOptions& options = {})
{
    velk::ReadReport report;
    velk::parse(text, options, &report);
    return report.cut;
}

// The same question put to the document read, so that both ways of reading can be held to the same
// answers.
velk::Cut document_cut_of(std::string_view text, const velk::ReadOptions& options = {})
{
    velk::ReadReport report;
    velk::parse_document(text, options, &report);
    return report.cut;
}

// Writes depth keys, each inside the one before, and a leaf below the last: nested(2) gives "k\n
// k\n  leaf 1\n". The repeated name does no harm, because each "k" has a parent of its own.
std::string nested(std::size_t depth)
{
    std::string text;
    for (std::size_t level = 0; level < depth; ++level)
        text += std::string(level, ' ') + "k\n";
    return text + std::string(depth, ' ') + "leaf 1\n";
}

std::string list_of(std::size_t items)
{
    std::string text = "l\n";
    text.reserve(6 * items + 2);
    for (std::size_t i = 0; i < items; ++i)
        text += "  - 1\n";
    return text;
}

TEST(ReadReport, EachLimitThatLeavesSomethingOutIsNamed)
{
    const std::string filler = std::string("# ") + std::string(1000, 'f') + "\n";
    std::string past_bytes;
    // With <= the loop goes on at exactly the limit, so the text always ends at least one byte
    // past it.
    while (past_bytes.size() <= velk::max_input_bytes)
        past_bytes += filler;
    // One such line fits in a block; two of them with a line break between do not. The two block
    // cases below rest on that.
    const std::string block_line = std::string(700000, 'x');
    // Most cases come in pairs, one that just fits and one just past it. A text of max_lines
    // breaks with nothing after them still reports None: the limit was reached, but nothing was
    // left out.
    struct Case {
        const char* label;
        std::string text;
        velk::Cut cut;
    } cases[] = {
        { "a short text", "a 1\nb\n  c 2\n", velk::Cut::None },
        { "an empty text", "", velk::Cut::None },
        { "exactly the byte limit", std::string("a ") + std::string(velk::max_input_bytes - 2, 'x'), velk::Cut::None },
        { "past the byte limit", past_bytes, velk::Cut::InputBytes },
        { "exactly the line limit", std::string(velk::max_lines - 1, '\n') + "last 1", velk::Cut::None },
        { "the line limit, then a final line break", std::string(velk::max_lines, '\n'), velk::Cut::None },
        { "past the line limit", std::string(velk::max_lines, '\n') + "last 1", velk::Cut::Lines },
        { "as deep as the stack holds", nested(velk::max_stack_entries - 1), velk::Cut::None },
        { "deeper than the stack holds", nested(velk::max_stack_entries), velk::Cut::Depth },
        { "a full list", list_of(velk::max_array_items), velk::Cut::None },
        { "a list past its limit", list_of(velk::max_array_items + 1), velk::Cut::ArrayItems },
        { "a block that fits", "b |\n  " + block_line + "\nc 1\n", velk::Cut::None },
        { "a block past its limit", "b |\n  " + block_line + "\n  " + block_line + "\nc 1\n", velk::Cut::BlockBytes },
    };
    // The label goes into the failure message, since the two Cut values would not tell which case
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(cut_of(c.text), c.cut) << c.label;
}

TEST(ReadOptions, ARaisedLimitReadsWhatTheDefaultsCut)
{
    std::string text = "first 1\n";
    const std::string filler = std::string("# ") + std::string(1000, 'f') + "\n";
    while (text.size() < 20u * 1024 * 1024)
        text += filler;
    text += "last 1\n";
    velk::ReadOptions raised;
    // 32 MiB leaves room for the 20 MiB text, which the default limit would cut.
    raised.max_input_bytes = 32u * 1024 * 1024;
    velk::ReadReport report;
    EXPECT_TRUE(velk::parse(text, raised, &report).contains("last"));
    EXPECT_EQ(report.cut, velk::Cut::None);
    // The options count for the one call they are given to, so a plain read afterwards still cuts.
    EXPECT_FALSE(velk::parse(text).contains("last")) << "the defaults stay";

    const std::string lines = std::string(velk::max_lines + 5, '\n') + "last 1";
    // max_lines + 5 breaks put "last 1" on line max_lines + 6, so the raised limit fits it
    // exactly.
    raised.max_lines = velk::max_lines + 6;
    EXPECT_TRUE(velk::parse(lines, raised, &report).contains("last"));
    EXPECT_EQ(report.cut, velk::Cut::None);
}

TEST(ReadOptions, ASmallLimitCutsWhereItSays)
{
    velk::ReadOptions small;
    small.max_lines = 3;
    velk::ReadReport report;
    // The break after "c 3" opens no fourth line worth reporting: three lines under a limit of
    // three are complete.
    const auto three = velk::parse("a 1\nb 2\nc 3\n", small, &report);
    EXPECT_EQ(three.size(), 3u);
    EXPECT_EQ(report.cut, velk::Cut::None);
    const auto four = velk::parse("a 1\nb 2\nc 3\nd 4\n", small, &report);
    EXPECT_FALSE(four.contains("d"));
    // The report is the one used for the read before; each read leaves its own result in it, as
    // None, Lines and InputBytes follow one another here.
    EXPECT_EQ(report.cut, velk::Cut::Lines);

    // Starting again from the defaults lifts the limit of three lines, so the byte limit is the
    // single one that can cut below.
    small = velk::ReadOptions {};
    small.max_input_bytes = 8; // "a 1\nb 2\n" whole; "c" is past it
    EXPECT_EQ(cut_of("a 1\nb 2\n", small), velk::Cut::None);
    const auto cut = velk::parse("a 1\nb 2\nc 3\n", small, &report);
    EXPECT_TRUE(cut.contains("b"));
    EXPECT_FALSE(cut.contains("c"));
    // The text has 12 bytes against a limit of 8, and the cut falls right after the break that
    // ends "b 2".
    EXPECT_EQ(report.cut, velk::Cut::InputBytes);
}

TEST(ReadOptions, TheDocumentReadTakesThemAlike)
{
    velk::ReadOptions small;
    small.max_lines = 2;
    const auto document = velk::parse_document("!active\na 1\nb 2\n", small);
    EXPECT_TRUE(document.active);
    EXPECT_TRUE(document.root.as_object().contains("a"));
    EXPECT_FALSE(document.root.as_object().contains("b"));
    EXPECT_EQ(document_cut_of("!active\na 1\nb 2\n", small), velk::Cut::Lines);
    // Two lines under a limit of two lose nothing, which shows that the cut above comes from the
    // third line.
    EXPECT_EQ(document_cut_of("!active\na 1\n", small), velk::Cut::None);
    EXPECT_EQ(document_cut_of(nested(velk::max_stack_entries)), velk::Cut::Depth);
    // Here a single line is longer than a whole block, so the cut does not depend on a second
    // line.
    EXPECT_EQ(document_cut_of("b |\n  " + std::string(velk::max_block_bytes + 1, 'x') + "\n"), velk::Cut::BlockBytes);
}

} // namespace
