// The bounds every read respects, on generated texts at and just past each limit.
#include "velk/velk.h"

#include <gtest/gtest.h>

// GCC 12 reports a false -Wrestrict inside std::string concatenation at -O3.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <string>

namespace {

// The texts below are sized from the library's own constant, so they stay on the edge if it moves;
// the 20 MiB text further down is the exception and needs the limit to stay below that size.
constexpr std::size_t mib16 = velk::max_input_bytes;

TEST(Limits, SixteenMebibytesAreReadWhole)
{
    // "a " takes two bytes, so mib16 - 2 letters bring the text to the limit exactly, with no byte
    // over.
    const std::string text = std::string("a ") + std::string(mib16 - 2, 'x');
    ASSERT_EQ(text.size(), mib16);
    const auto root = velk::parse(text);
    EXPECT_EQ(root.at("a").as_string().size(), mib16 - 2);
}

TEST(Limits, LongerTextIsCutBackToACharacterBoundary)
{
    // The cut at 16 MiB falls between the two bytes of the final "é".
    const std::string text = std::string("a ") + std::string(mib16 - 3, 'x') + "\u00e9\nb 1";
    const auto root = velk::parse(text);
    // "a " and the letters come to mib16 - 1 bytes, so the limit would keep just the first half of
    // the last character; the value must end before it. Comparing inside EXPECT_TRUE keeps a
    // failure from printing two 16 MiB texts.
    EXPECT_TRUE(root.at("a").as_string() == std::string(mib16 - 3, 'x'));
    EXPECT_FALSE(root.contains("b"));
}

TEST(Limits, TwentyMebibytesLoseTheirTail)
{
    std::string text = "first 1\n";
    const std::string filler = std::string("# ") + std::string(1000, 'f') + "\n";
    // The loop ends at the first size of 20 MiB or more, so "last" begins well past the limit
    // while "first" sits at the very start.
    while (text.size() < 20u * 1024 * 1024)
        text += filler;
    text += "last 1\n";
    const auto root = velk::parse(text);
    EXPECT_TRUE(root.contains("first"));
    EXPECT_FALSE(root.contains("last"));
}

TEST(Limits, TwoMillionLinesAreReadAndTheNextIsNot)
{
    // max_lines - 1 breaks put "last 1" on line number max_lines, the final one that is read; one
    // more break pushes it out.
    const std::string whole = std::string(velk::max_lines - 1, '\n') + "last 1";
    EXPECT_TRUE(velk::parse(whole).contains("last"));
    const std::string over = std::string(velk::max_lines, '\n') + "last 1";
    EXPECT_FALSE(velk::parse(over).contains("last"));
    // A lone "\r" is no line break.
    const std::string carriage = std::string(velk::max_lines - 1, '\n') + "a 1\rlast 2";
    // "a" sits on the final line that is read. If "\r" ended a line, its value would be the Int 1
    // and "last" would fall past the limit; instead the rest of the line, "\r" included, is one
    // String.
    EXPECT_EQ(velk::parse(carriage).at("a"), velk::Value("1\rlast 2"));
}

TEST(Limits, ArrayItemsStopAtTheLimit)
{
    std::string text = "l\n";
    // An item line is 6 bytes, so 8 bytes for each of max_array_items + 8 lines covers the whole
    // text and the appends need no regrowth.
    text.reserve(8 * (velk::max_array_items + 8));
    // Three items more than fit, so the size check below tells a limit that holds from a list that
    // merely ended there.
    for (std::size_t i = 0; i < velk::max_array_items + 3; ++i)
        text += "  - 1\n";
    text += "after 2\n";
    const auto root = velk::parse(text);
    EXPECT_EQ(root.at("l").as_array().size(), velk::max_array_items);
    // The surplus items are skipped as items, which leaves the reader in step for the key that
    // follows the list.
    EXPECT_EQ(root.at("after"), velk::Value(2));
}

TEST(Limits, BlockTextHoldsExactlyTheLimit)
{
    // Two lines of 700000 letters and the break between them would make 1400001 bytes, more than a
    // block may hold, so the cut falls inside the second line.
    const std::string text = std::string("b |\n  ") + std::string(700000, 'x') + std::string("\n  ") + std::string(700000, 'y') + "\nc 1";
    const auto root = velk::parse(text);
    const std::string_view block = root.at("b").as_string();
    ASSERT_EQ(block.size(), velk::max_block_bytes);
    // 700000 letters and their line break are 700001 bytes: the first line is kept whole, and the
    // loss is at the end of the block.
    EXPECT_TRUE(block.substr(0, 700001) == std::string(700000, 'x') + "\n");
    // The part of the block that did not fit is still passed over, so the next key is read as a
    // key and not as text.
    EXPECT_EQ(root.at("c"), velk::Value(1));
}

TEST(Limits, BlockCutKeepsValidUtf8AndStopsAfterFillingLineBreak)
{
    // Room for one byte only: the two-byte character is left out whole.
    const std::string split = std::string("b |\n  ") + std::string(velk::max_block_bytes - 2, 'x') + "\n  \u00e9";
    const auto split_root = velk::parse(split);
    const std::string_view cut = split_root.at("b").as_string();
    // max_block_bytes - 2 letters and the line break fill all but one byte, and that byte stays
    // unused.
    EXPECT_EQ(cut.size(), velk::max_block_bytes - 1);
    EXPECT_TRUE(cut == std::string(velk::max_block_bytes - 2, 'x') + "\n");

    // The line break itself fills the block; nothing more is taken.
    const std::string full = std::string("b |\n  ") + std::string(velk::max_block_bytes - 1, 'x') + "\n  y\n  z";
    const auto full_root = velk::parse(full);
    const std::string_view filled = full_root.at("b").as_string();
    // max_block_bytes - 1 letters and one break come to the limit exactly, so neither "y" nor "z"
    // may follow.
    EXPECT_EQ(filled.size(), velk::max_block_bytes);
    EXPECT_TRUE(filled == std::string(velk::max_block_bytes - 1, 'x') + "\n") << filled.substr(filled.size() - 5);
}

TEST(Limits, IncludesAreRecordedUpToTheLimitAndConsumedAfter)
{
    std::string text;
    // 5000 distinct files, numbered from 0, are more than the limit holds, so the last recorded
    // name shows where recording stopped.
    for (int i = 0; i < 5000; ++i)
        text += "!include dir/f" + std::to_string(i) + ".velk\n";
    const auto doc = velk::parse_document(text);
    ASSERT_EQ(doc.includes.size(), velk::max_includes);
    // Counting starts at 0, so f4095 is the 4096th include. The alias here is the file name
    // without its directory and its extension.
    EXPECT_EQ(doc.includes.back().alias, "f4095");
    // The include lines past the limit are dropped too; read as ordinary lines they would have
    // shown up as keys of the root.
    EXPECT_TRUE(doc.root.as_object().empty());
}

TEST(Limits, MarkersOfOneKeyStopAtTheLimit)
{
    std::string markers;
    // Builds ":m0:m1:m2..." with 600 markers, which stand directly after the key without a blank.
    for (int i = 0; i < 600; ++i)
        markers += ":m" + std::to_string(i);
    const auto doc = velk::parse_document("!active\nk" + markers + " v");
    const auto& meta = doc.metadata.at("").at("k");
    ASSERT_EQ(meta.markers.size(), velk::max_markers);
    // m511 is the 512th marker from 0, so the first ones are kept and the later ones are dropped.
    EXPECT_EQ(meta.markers.back(), "m511");
    // The dropped markers must leak neither into the key's name nor into its value.
    EXPECT_EQ(doc.root.as_object().at("k"), velk::Value("v"));
}

// Builds a chain in which each key is the child of the one before, by one more blank a line:
// nested_keys(3) gives "k1\n k2\n  k3\n".
std::string nested_keys(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(i, ' ') + "k" + std::to_string(i + 1) + "\n";
    return text;
}

// Follows k1 -> k2 -> ... as deep as the tree goes; returns the depth and the deepest object.
std::pair<int, const velk::Object*> follow(const velk::Object& root)
{
    // The result points into the caller's tree, so that tree must outlive it.
    const velk::Object* at = &root;
    int depth = 0;
    while (const velk::Value* next = at->find("k" + std::to_string(depth + 1))) {
        // An empty object ends the walk without being counted: with k1 holding an empty k2, the
        // depth is 1 and the result is the object of k1.
        if (!next->is_object() || next->as_object().empty())
            break;
        at = &next->as_object();
        ++depth;
    }
    return { depth, at };
}

TEST(Limits, StackOfOneHundredTwentyEightEntries)
{
    // 130 keys, each one blank deeper, and a key below the deepest.
    const std::string text = nested_keys(130) + std::string(130, ' ') + "x 1\n";
    const auto root = velk::parse(text);
    const auto [depth, deepest] = follow(root);
    EXPECT_EQ(depth, 127); // k1..k127 nest; k127 holds the rest
    // With the stack full, k128 to k130 and x all become members of k127's object, side by side,
    // although the text indents each of them further.
    EXPECT_TRUE(deepest->at("k128").as_object().empty());
    EXPECT_TRUE(deepest->at("k129").as_object().empty());
    EXPECT_TRUE(deepest->at("k130").as_object().empty());
    EXPECT_EQ(deepest->at("x"), velk::Value(1));
    // Exactly k128, k129, k130 and x: nothing is lost and nothing is stored twice.
    EXPECT_EQ(deepest->size(), 4u);
}

TEST(Limits, FullStackStillStoresListItemObjects)
{
    // The 127 keys already use up the depth, so the list "l", its item "a" and the "x" indented
    // below that item all come when no further level can be opened.
    const std::string text = nested_keys(127) + std::string(127, ' ') + std::string("l\n") + std::string(128, ' ') + "- a\n"
        + std::string(130, ' ') + "x 1\n";
    const auto root = velk::parse(text);
    const auto [depth, deepest] = follow(root);
    EXPECT_EQ(depth, 127);
    const auto& items = deepest->at("l").as_array();
    ASSERT_EQ(items.size(), 1u);
    // The item still becomes an object with the member "a", itself an empty object.
    EXPECT_TRUE(items[0].find("a")->is_object());
    EXPECT_EQ(items[0].as_object().size(), 1u);
    // "x" is written below "a" but lands beside "l" in the deepest object, which is why the item
    // keeps a single member.
    EXPECT_EQ(deepest->at("x"), velk::Value(1));
}

TEST(Limits, ManyKeysInOneSectionAndReplacedContainers)
{
    std::string text = "s\n";
    for (int i = 0; i < 100000; ++i)
        text += "  k" + std::to_string(i) + " " + std::to_string(i) + "\n";
    // Replacing a section that is open lower in the text must not leave anything dangling.
    text += "t\n  u\n    v 1\n  u\n    w 2\nt 3\n  z 4\n";
    const auto root = velk::parse(text);
    const auto& s = root.at("s").as_object();
    ASSERT_EQ(s.size(), 100000u);
    // Steps of 997 sample 101 keys spread over the whole section, without a lookup for each of the
    // 100000.
    for (int i = 0; i < 100000; i += 997)
        EXPECT_EQ(s.at("k" + std::to_string(i)), velk::Value(i));
    // "t" was a section with an open child when "t 3" came, and the later plain value replaces all
    // of it.
    EXPECT_EQ(root.at("t"), velk::Value(3));
    // "t" is now an Int and cannot take members, so the indented "z" goes to the root.
    EXPECT_EQ(root.at("z"), velk::Value(4));
}

} // namespace
