/*
 * Checks how a display name turns into a shortcut file name and how an id turns into an uninstall
 * link, comparing each output with a fixed text.
 */
#include "shortcuts/names.h"

#include <gtest/gtest.h>

using namespace vendelo::shortcuts;

TEST(SafeShortcutName, Table)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Blanks are trimmed before trailing dots go, and not again afterwards: " Game. " ends as
    // "Game", but "abc ." keeps its inner blank as "abc ".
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
        { "\xE3\x80\x80Name\xC2\xA0", "Name" }, // U+3000 and U+00A0 trimmed
        { "a<b>c|d*e/f\\g", "a b c d e f g" },
        { "Kid's \"Game\"", "Kid's  Game" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_shortcut_name(c.in), c.out) << c.in;
}

TEST(SanitizeFileName, KeepsCharacterCount)
{
    EXPECT_EQ(sanitize_file_name("\xC3\xA9:\xE2\x80\x99"), "\xC3\xA9 \xE2\x80\x99");
    // Unlike safe_shortcut_name, this one trims nothing: the leading blank stays.
    EXPECT_EQ(sanitize_file_name(" a\t\x7F"), " a \x7F");
}

TEST(UninstallLink, EncodesTheIdSoItStaysOneArgument)
{
    EXPECT_EQ(uninstall_link("com.x"), "vendelo://uninstall/com.x");
    EXPECT_EQ(uninstall_link("x --uninstall-self"), "vendelo://uninstall/x%20--uninstall-self");
    EXPECT_EQ(uninstall_link("my game!\xC3\xA9"), "vendelo://uninstall/my%20game%21%C3%A9");
}
