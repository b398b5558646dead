/*
 * Pins the text of the PowerShell scripts that create and remove shortcuts and delete the
 * program's own file, without running PowerShell. Names and paths travel inside single-quoted
 * literals, so the escaping rule is tested first and the script tests then show it at work in
 * whole scripts. The golden texts are compared character for character, so a change to a builder's
 * spacing, separators or statement order has to be made here as well.
 */
#include "platform/powershell_scripts.h"

#include <gtest/gtest.h>

using namespace vendelo::platform;

TEST(EscapePowershellQuotes, DoublesEveryQuoteThatEndsALiteral)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // PowerShell reads U+2018, U+2019, U+201A and U+201B as single quotes too, so each is doubled
    // with itself and not replaced by the ASCII quote: the three bytes E2 80 99 become six.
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

TEST(UninstallShortcutScript, Golden)
{
    // "Kid's  Game" is what the shortcut name rule makes of Kid's "Game".
    std::string script = build_uninstall_shortcut_script("C:\\Games\\Kid's", "Kid's  Game",
        "C:\\Program Files\\Vendelo\\vendelo.exe", "com.x");
    EXPECT_EQ(script,
        "$s=(New-Object -COM WScript.Shell).CreateShortcut('C:\\Games\\Kid''s\\Uninstall Kid''s  Game.lnk');\n"
        "$s.TargetPath='C:\\Program Files\\Vendelo\\vendelo.exe';\n"
        "$s.Arguments='vendelo://uninstall/com.x';\n"
        "$s.IconLocation='C:\\Program Files\\Vendelo\\vendelo.exe,0';\n"
        "$s.Description='Uninstall Kid''s  Game';\n"
        "$s.Save()");
}

TEST(RemoveShortcutsScript, Golden)
{
    // The name is escaped once, in $n. The paths are double-quoted so that $p and $n expand, and
    // expanded text is not parsed again, so it needs no second escaping. The Quorvane folder goes
    // only when it is empty; -Force makes the listing count hidden entries too.
    EXPECT_EQ(build_remove_shortcuts_script("It's"),
        "$n='It''s';\n"
        "Remove-Item -LiteralPath \"$([Environment]::GetFolderPath('Desktop'))\\$n.lnk\" -Force -ErrorAction "
        "SilentlyContinue;\n"
        "$p=\"$([Environment]::GetFolderPath('StartMenu'))\\Programs\";\n"
        "Remove-Item -LiteralPath \"$p\\Quorvane\\$n.lnk\" -Force -ErrorAction SilentlyContinue;\n"
        "Remove-Item -LiteralPath \"$p\\$n.lnk\" -Force -ErrorAction SilentlyContinue;\n"
        "$v=\"$p\\Quorvane\";\n"
        "if((Test-Path $v) -and -not (Get-ChildItem -Force $v)){Remove-Item -LiteralPath $v -Force -ErrorAction "
        "SilentlyContinue}");
}

TEST(CreateShortcutsScript, EachPartAndBoth)
{
    const std::string desktop = "$d=[Environment]::GetFolderPath('Desktop');$n='My''Game';$t='C:\\G\\x''.exe';"
                                "$s=(New-Object -COM WScript.Shell).CreateShortcut($d+'\\'+$n+'.lnk');"
                                "$s.TargetPath=$t;$s.Save()";
    // The folder is made before the link because Save() does not create missing folders.
    const std::string start = "$m=[Environment]::GetFolderPath('StartMenu')+'\\Programs\\Quorvane';"
                              "if(-not (Test-Path -LiteralPath $m)){New-Item -ItemType Directory -Path $m | Out-Null};"
                              "$n='My''Game';$t='C:\\G\\x''.exe';"
                              "$s=(New-Object -COM WScript.Shell).CreateShortcut($m+'\\'+$n+'.lnk');"
                              "$s.TargetPath=$t;$s.Save()";
    EXPECT_EQ(build_create_shortcuts_script("My'Game", "C:\\G\\x'.exe", true, false), desktop);
    EXPECT_EQ(build_create_shortcuts_script("My'Game", "C:\\G\\x'.exe", false, true), start);
    // Each part sets $n and $t itself, so either one works alone and a single semicolon is enough
    // to join them.
    EXPECT_EQ(build_create_shortcuts_script("My'Game", "C:\\G\\x'.exe", true, true), desktop + ";" + start);
}

TEST(CreateShortcutsScript, TypographicQuoteCannotEndTheLiteral)
{
    // U+2019 would close a PowerShell single-quoted literal; doubled it stays text.
    std::string script = build_create_shortcuts_script("x\xE2\x80\x99;Start-Process calc;\xE2\x80\x99", "t", true, false);
    EXPECT_NE(script.find("$n='x\xE2\x80\x99\xE2\x80\x99;Start-Process calc;\xE2\x80\x99\xE2\x80\x99';"),
        std::string::npos);
}

TEST(SelfUninstallScript, Golden)
{
    // Windows does not let a running executable be deleted, so the wait on the pid has to come
    // before the removal.
    EXPECT_EQ(build_self_uninstall_script(1234, "C:\\Kids' Games\\launcher.exe"),
        "try{Wait-Process -Id 1234 -Timeout 30 -ErrorAction SilentlyContinue}catch{};Start-Sleep -Milliseconds 400;"
        "Remove-Item -LiteralPath 'C:\\Kids'' Games\\launcher.exe' -Force -ErrorAction SilentlyContinue");
}
