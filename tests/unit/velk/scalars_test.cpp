// Typing of value texts, annotations, constraint lists and the per-thread generator.
#include "velk_json.h"

#include <gtest/gtest.h>

// GCC 12 reports a false -Wrestrict inside std::string concatenation at -O3.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <cmath>
#include <limits>
#include <thread>

namespace {

using velk::test::from_json;
using velk::test::to_json;

// One row of the table below: a text as it stands after a key, and the value it must become.
struct Typed {
    const char* text;
    const char* expected; // JSON of the value
};

TEST(ParseScalar, Table)
{
    // A quoted text loses its quotes if both ends match, and its backslashes stay as they are.
    // Numbers need a digit on both sides of the point and take no plus sign, exponent or
    // underscore. An integer outside 64 bits stays a String instead of wrapping or turning into a
    // Float, and the words true, false and null count in lower case alone.
    const Typed cases[] = {
        { "'abc'", R"("abc")" },
        { "\"abc\"", R"("abc")" },
        { "'abc\"", R"("'abc\"")" },
        { "''", R"("")" },
        { "'", R"("'")" },
        { "\"a'b\"", R"("a'b")" },
        { "'a \\n b'", R"("a \\n b")" },
        { "", R"("")" },
        { "true", "true" },
        { "false", "false" },
        { "null", "null" },
        { "True", R"("True")" },
        { "NULL", R"("NULL")" },
        { "-", R"("-")" },
        { "0", "0" },
        { "007", "7" },
        { "-0", "0" },
        { "-12", "-12" },
        { "+5", R"("+5")" },
        { "9223372036854775807", "9223372036854775807" },
        { "9223372036854775808", R"("9223372036854775808")" },
        { "-9223372036854775808", "-9223372036854775808" },
        { "-9223372036854775809", R"("-9223372036854775809")" },
        { "1.5", "1.5" },
        { "-0.5", "-0.5" },
        { "00.5", "0.5" },
        { "1.0", "1.0" },
        { "5.", R"("5.")" },
        { "-.5", R"("-.5")" },
        { ".5", R"(".5")" },
        { "1.2.3", R"("1.2.3")" },
        { "1e5", R"("1e5")" },
        { "1_000", R"("1_000")" },
        { "12ab", R"("12ab")" },
        { "--1", R"("--1")" },
        { "\u0663", R"("\u0663")" },
        { "inf", R"("inf")" },
        { "hello world", R"("hello world")" },
    };
    for (const auto& c : cases) {
        const velk::Value got = velk::parse_scalar(c.text);
        // An Int and a Float of the same size compare unequal, so a row checks the kind of the
        // value as well as its amount.
        EXPECT_EQ(got, from_json(c.expected)) << "text: " << c.text << " got " << to_json(got);
    }
}

TEST(ParseScalar, NegativeZeroAndHugeDecimals)
{
    const velk::Value negative_zero = velk::parse_scalar("-0.0");
    ASSERT_TRUE(negative_zero.is_float());
    // -0.0 == 0.0 holds for doubles, so the sign has to be read from its bit. The table above
    // shows "-0", without a point, as the plain Int 0.
    EXPECT_TRUE(std::signbit(negative_zero.as_float()));

    // A decimal too large for a double still is a Float (infinite), never a crash or a String.
    const velk::Value huge = velk::parse_scalar(std::string(400, '9') + ".5");
    ASSERT_TRUE(huge.is_float());
    EXPECT_EQ(huge.as_float(), std::numeric_limits<double>::infinity());
    // This is 1e-401, far below the smallest double, so it rounds to zero; the kind must still
    // follow from the way it is written.
    const velk::Value tiny = velk::parse_scalar(std::string("0.") + std::string(400, '0') + "1");
    ASSERT_TRUE(tiny.is_float());
    EXPECT_EQ(tiny.as_float(), 0.0);
}

TEST(CastTypedValue, Table)
{
    struct Row {
        const char* text;
        const char* hint;
        const char* expected;
    };
    // With a hint, a text that does not fit gives the zero of that type, not a String: "5.7" as
    // int is 0, not 5. The hinted forms differ from parse_scalar: int takes a plus sign, float
    // takes "1e3" and ".5", and string keeps the quotes. Blanks around the text are accepted for
    // bool but not for int. A hint such as "text" leaves the typing to the text itself, so "'x'"
    // loses its quotes.
    const Row cases[] = {
        { "5", "int", "5" },
        { "+12", "int", "12" },
        { "-12", "int", "-12" },
        { "5.7", "int", "0" },
        { "-", "int", "0" },
        { "+", "int", "0" },
        { "", "int", "0" },
        { "abc", "int", "0" },
        { " 5", "int", "0" },
        { "9223372036854775807", "int", "9223372036854775807" },
        { "-9223372036854775808", "int", "-9223372036854775808" },
        { "9223372036854775808", "int", "0" },
        { "+-1", "int", "0" },
        { "2", "float", "2.0" },
        { "-1.25", "float", "-1.25" },
        { "+1.5", "float", "1.5" },
        { "1e3", "float", "1000.0" },
        { ".5", "float", "0.5" },
        { "abc", "float", "0.0" },
        { "nan", "float", "0.0" },
        { "inf", "float", "0.0" },
        { "1.5x", "float", "0.0" },
        { "", "float", "0.0" },
        { "true", "bool", "true" },
        { "  true\t", "bool", "true" },
        { "True", "bool", "false" },
        { "yes", "bool", "false" },
        { "1", "bool", "false" },
        { "'q'", "string", R"("'q'")" },
        { "5", "string", R"("5")" },
        { "5", "INT", "5" },
        { "5", " int", "5" },
        { "'x'", "text", R"("x")" },
        { "true", "", "true" },
    };
    for (const auto& c : cases) {
        const velk::Value got = velk::cast_typed_value(c.text, c.hint);
        EXPECT_EQ(got, from_json(c.expected)) << "text: '" << c.text << "' hint: '" << c.hint << "' got " << to_json(got);
    }
}

// xorshift64 (13, 7, 17) from the state 1: the first draws.
constexpr std::uint64_t draw1_from_seed1 = 1082269761ull;

// Recomputes the generator's step on its own. The new state is also the number drawn, so x serves
// as state and result at once.
std::uint64_t reference_next(std::uint64_t& x)
{
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

TEST(Random, SequenceFromAFixedSeed)
{
    velk::seed_thread_random(1);
    // From 1, the shift by 13 gives 8193, the shift by 7 gives 8257, and the shift by 17 gives
    // 8257 * 131072 + 8257 = 1082269761.
    EXPECT_EQ(velk::next_thread_random(), draw1_from_seed1);
    std::uint64_t x = draw1_from_seed1;
    // Because a draw is the whole state, the reference can go on from the first draw without
    // knowing the seed.
    const std::uint64_t second = reference_next(x);
    EXPECT_EQ(velk::next_thread_random(), second);
}

TEST(Random, AnnotationsDrawFromTheGenerator)
{
    velk::seed_thread_random(1);
    // The draw is smaller than 2147483647, so the remainder leaves it unchanged. The text
    // "ignored" has no influence on the value.
    EXPECT_EQ(velk::cast_typed_value("ignored", "random"), velk::Value(static_cast<std::int64_t>(draw1_from_seed1 % 2147483647)));
    std::uint64_t x = draw1_from_seed1;
    // The reference draws are taken in the order of the casts below. Each cast uses up one draw,
    // so moving, adding or removing a cast shifts all the expectations after it.
    const std::uint64_t second = reference_next(x);
    const std::uint64_t third = reference_next(x);
    const std::uint64_t fourth = reference_next(x);
    EXPECT_EQ(velk::cast_typed_value("", "random:int"), velk::Value(static_cast<std::int64_t>(second % 2147483647)));
    // An even draw is true.
    EXPECT_EQ(velk::cast_typed_value("x", "random:bool"), velk::Value(third % 2 == 0));
    // The fraction has four decimals: the remainder runs from 0 to 9999, so the value runs from
    // 0.0 to 0.9999.
    EXPECT_EQ(velk::cast_typed_value("x", "random:float"), velk::Value(static_cast<double>(fourth % 10000) / 10000.0));
}

TEST(Random, StateCarriesAcrossReadsAndRandomKeysInItems)
{
    velk::seed_thread_random(1);
    // This read takes the first draw, and the read further down goes on from there, since reading
    // does not seed the generator again.
    const auto first = velk::parse("a(random) x");
    EXPECT_EQ(first.at("a"), velk::Value(static_cast<std::int64_t>(draw1_from_seed1 % 2147483647)));
    std::uint64_t x = draw1_from_seed1;
    const std::uint64_t second = reference_next(x);
    // Inside a list item's object an empty value still draws; on a key line it makes a section.
    const auto doc = velk::parse("r(random)\nl\n  - r(random)\n    k 1");
    EXPECT_TRUE(doc.at("r").is_object());
    const auto& item = doc.at("l").as_array().at(0);
    // The item gets the second draw, not the third, so the "r" that became a section used none.
    EXPECT_EQ(*item.find("r"), velk::Value(static_cast<std::int64_t>(second % 2147483647)));
}

TEST(Random, EachThreadHasItsOwnState)
{
    velk::seed_thread_random(1);
    EXPECT_EQ(velk::next_thread_random(), draw1_from_seed1);
    std::uint64_t other_first = 0;
    // The thread is joined before other_first is looked at, so the write and the read cannot
    // overlap.
    std::thread([&] {
        velk::seed_thread_random(1);
        other_first = velk::next_thread_random();
        // A second draw on the other thread: with shared state it would push this thread's next
        // draw one step further on.
        velk::next_thread_random();
    }).join();
    EXPECT_EQ(other_first, draw1_from_seed1);
    std::uint64_t x = draw1_from_seed1;
    EXPECT_EQ(velk::next_thread_random(), reference_next(x));
}

TEST(Random, SeedFromTheClock)
{
    using namespace std::chrono;
    // An empty time_point is the clock's epoch, so the cases below do not depend on the present
    // time.
    const system_clock::time_point epoch {};
    EXPECT_EQ(velk::random_seed_for(epoch - seconds(5)), velk::fallback_random_seed);
    EXPECT_EQ(velk::random_seed_for(epoch - nanoseconds(1)), velk::fallback_random_seed);
    // Zero nanoseconds would make a zero state, and xorshift gives nothing but zeros from there,
    // so the epoch itself takes the fallback as well.
    EXPECT_EQ(velk::random_seed_for(epoch), velk::fallback_random_seed);
    // The seed is the count of nanoseconds since the epoch: one second and 5 ns make 1000000005.
    EXPECT_EQ(velk::random_seed_for(epoch + seconds(1) + nanoseconds(5)), 1'000'000'005ull);
    // A fresh thread seeds itself on its first draw, never with a zero state.
    std::uint64_t first = 0;
    std::thread([&] { first = velk::next_thread_random(); }).join();
    // A xorshift step turns a nonzero state into another nonzero one, so a zero here would mean
    // that the state had been zero.
    EXPECT_NE(first, 0u);
}

TEST(ParseConstraints, Pieces)
{
    // The list has blanks around names and values, an empty piece between two commas, a name with
    // an unknown meaning and a bare word. The blanks are trimmed and the other three leave no
    // trace.
    const auto c = velk::parse_constraints(" required , readonly,, min: 1.5 ,max:1e3, type : int , pattern: ^a+$ ,foo:bar, plain");
    EXPECT_TRUE(c.required);
    EXPECT_TRUE(c.readonly);
    EXPECT_EQ(c.min, 1.5);
    EXPECT_EQ(c.max, 1000.0);
    EXPECT_EQ(c.type, "int");
    EXPECT_EQ(c.pattern, "^a+$");
    // Without an enum piece the list is absent, which is not the same as a list with nothing in
    // it.
    EXPECT_FALSE(c.enum_values);

    const auto none = velk::parse_constraints("");
    EXPECT_EQ(none, velk::Constraints {});
}

TEST(ParseConstraints, LaterPieceReplacesEarlier)
{
    // A later piece that is no number also wipes the earlier one: the minimum is absent
    // afterwards, not 5.
    EXPECT_FALSE(velk::parse_constraints("min:5, min:abc").min);
    EXPECT_EQ(velk::parse_constraints("min:abc, min:5").min, 5.0);
    EXPECT_EQ(velk::parse_constraints("type:a, type:b").type, "b");
}

TEST(ParseConstraints, EnumSplitsWithoutTrimming)
{
    EXPECT_EQ(velk::parse_constraints("enum:a| b|c").enum_values, (std::vector<std::string> { "a", " b", "c" }));
    // Three bars make four values, empty ones included; the rows together show that the count is
    // one more than the bars, even for "enum:" with nothing after it.
    EXPECT_EQ(velk::parse_constraints("enum:|x||").enum_values, (std::vector<std::string> { "", "x", "", "" }));
    EXPECT_EQ(velk::parse_constraints("enum:").enum_values, std::vector<std::string> { "" });
    std::string many = "enum:";
    for (int i = 0; i < 5000; ++i)
        many += (i ? "|" : "") + std::to_string(i);
    const auto c = velk::parse_constraints(many);
    // Both assertions stand before the access to the last value, since reading through an absent
    // list or taking the back of an empty one is undefined.
    ASSERT_TRUE(c.enum_values);
    ASSERT_EQ(c.enum_values->size(), velk::max_enum_values);
    // The values count up from 0, so 4095 is the 4096th, and the rest of the 5000 is dropped.
    EXPECT_EQ(c.enum_values->back(), "4095");
}

TEST(StripInlineComment, Table)
{
    // A mark starts a comment when a blank stands before it, which keeps "#fc4c44" and "a#b"
    // whole; a tab does not count as that blank. No blank is needed after the mark, and the
    // earlier of two marks wins. What remains is trimmed at the end, the wide blank U+3000
    // included.
    const std::pair<const char*, const char*> cases[] = {
        { "value // note", "value" },
        { "a # b", "a" },
        { "#fc4c44", "#fc4c44" },
        { "a#b", "a#b" },
        { "a //x # y", "a" },
        { "a # x // y", "a" },
        { "x\t# y", "x\t# y" },
        { "a  \t", "a" },
        { "a \u3000", "a" },
        { "//only", "//only" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(velk::strip_inline_comment(text), expected) << text;
}

} // namespace
