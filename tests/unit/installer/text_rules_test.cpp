/*
 * Checks three text rules with fixed inputs: cleaning a shortcut name, replacing characters a file
 * name cannot hold, and doubling quotes for a PowerShell literal. The tables hold UTF-8 bytes, so
 * they also show that multibyte characters pass through whole.
 */
#include "installer/text_rules.h"

#include <gtest/gtest.h>

using namespace vendelo::installer;

// Whitespace is trimmed before trailing dots, with no second trim: " . . " becomes ". ." and then
// ". ". A name left empty becomes "App".
TEST(SafeShortcutName, Table)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        { "a'b", "a'b" },
        { "x$y`z(1);", "x$y`z(1);" },
        { "a:b?c", "a b c" },
        { "...", "App" },
        { "  ...  ", "App" },
        { "", "App" },
        { "\x01\x02", "App" },
        { "a\tb\nc", "a b c" },
        { "abc .", "abc " },
        { " Game. ", "Game" },
        { " . . ", ". " },
        { "\xC3\xA9\"\xC3\xBC", "\xC3\xA9 \xC3\xBC" },
        { "\xE3\x80\x80Name\xC2\xA0", "Name" },       // U+3000 and U+00A0 trimmed
        { "a<b>c|d*e/f\\g", "a b c d e f g" },
        { "Kid's \"Game\"", "Kid's  Game" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_shortcut_name(c.in), c.out) << c.in;
}

TEST(SanitizeFileName, KeepsCharacterCount)
{
    // Three characters in, three out: only the colon turns into a space. Nothing is trimmed here,
    // as the next case shows.
    EXPECT_EQ(sanitize_file_name("\xC3\xA9:\xE2\x80\x99"), "\xC3\xA9 \xE2\x80\x99");
    EXPECT_EQ(sanitize_file_name(" a\t\x7F"), " a \x7F");
}

// PowerShell also accepts the curly quotes U+2018 to U+201B as single quotes, so each is doubled
// as itself.
TEST(EscapePowershellQuotes, DoublesEveryQuoteThatEndsALiteral)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        { "'", "''" },
        { "\xE2\x80\x99", "\xE2\x80\x99\xE2\x80\x99" },
        { "\xE2\x80\x98\xE2\x80\x9A\xE2\x80\x9B",
            "\xE2\x80\x98\xE2\x80\x98\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B" },
        { "x\xE2\x80\x99;Start-Process calc;'", "x\xE2\x80\x99\xE2\x80\x99;Start-Process calc;''" },
        { "\xE2\x80\x9C\"", "\xE2\x80\x9C\"" }, // double quotes have no meaning inside single quotes
        { "plain", "plain" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(escape_powershell_quotes(c.in), c.out) << c.in;
}
