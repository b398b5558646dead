/*
 * Builds the PowerShell texts that create and remove shortcuts and delete the program's own
 * executable. Nothing is run here. Caller text goes into single-quoted literals after
 * escape_powershell_quotes, so a dollar sign or backtick in a name stays plain text.
 */
#include "platform/powershell_scripts.h"

#include "util/text.h"

namespace vendelo::platform {

namespace {

std::string literal(std::string_view value)
{
    std::string out = "'";
    out += escape_powershell_quotes(value);
    out += '\'';
    return out;
}

// folder_var is inserted as PowerShell code, so it must be a variable such as $d and not a path.
// The part ends without a semicolon; whoever appends more has to add one.
std::string shortcut_part(std::string_view safe_name, std::string_view target, std::string_view folder_var)
{
    std::string part;
    part += "$n=" + literal(safe_name) + ";";
    part += "$t=" + literal(target) + ";";
    part += "$s=(New-Object -COM WScript.Shell).CreateShortcut(";
    part += folder_var;
    part += "+'\\'+$n+'.lnk');$s.TargetPath=$t;$s.Save()";
    return part;
}

} // namespace

std::string escape_powershell_quotes(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Doubling is how a single-quoted PowerShell literal holds a quote: O'Neil becomes
        // O''Neil.
        if (c == '\'') {
            out += "''";
            continue;
        }
        // U+2018..U+201B are E2 80 98..9B.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            // PowerShell also accepts these typographic quotes as string delimiters, so they are
            // doubled like the plain one.
            unsigned char third = static_cast<unsigned char>(text[i + 2]);
            if (third >= 0x98 && third <= 0x9B) {
                out.append(text.substr(i, 3));
                out.append(text.substr(i, 3));
                // Two here and one from the loop step over the three bytes just copied.
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string build_create_shortcuts_script(std::string_view safe_name, std::string_view target, bool desktop,
    bool start_menu)
{
    // With both flags false the script stays empty.
    std::string script;
    if (desktop) {
        script += "$d=[Environment]::GetFolderPath('Desktop');";
        script += shortcut_part(safe_name, target, "$d");
    }
    if (start_menu) {
        if (!script.empty())
            script += ";";
        script += "$m=[Environment]::GetFolderPath('StartMenu')+'\\Programs\\Quorvane';";
        // Saving a shortcut does not create missing folders, so the folder has to exist before the
        // part that follows.
        script += "if(-not (Test-Path -LiteralPath $m)){New-Item -ItemType Directory -Path $m | Out-Null};";
        script += shortcut_part(safe_name, target, "$m");
    }
    return script;
}

std::string build_uninstall_shortcut_script(std::string_view folder, std::string_view safe_name,
    std::string_view launcher, std::string_view encoded_id)
{
    std::string f = escape_powershell_quotes(folder);
    std::string n = escape_powershell_quotes(safe_name);
    std::string l = escape_powershell_quotes(launcher);
    std::string i = escape_powershell_quotes(encoded_id);
    std::string script;
    script += "$s=(New-Object -COM WScript.Shell).CreateShortcut('" + f + "\\Uninstall " + n + ".lnk');\n";
    script += "$s.TargetPath='" + l + "';\n";
    script += "$s.Arguments='vendelo://uninstall/" + i + "';\n";
    // The 0 picks the first icon in the launcher file.
    script += "$s.IconLocation='" + l + ",0';\n";
    script += "$s.Description='Uninstall " + n + "';\n";
    script += "$s.Save()";
    return script;
}

std::string build_remove_shortcuts_script(std::string_view safe_name)
{
    std::string script;
    // The name is assigned once as a literal and then expanded inside double quotes. PowerShell
    // does not expand the result again, so a dollar sign in the name has no effect there.
    script += "$n='" + escape_powershell_quotes(safe_name) + "';\n";
    // LiteralPath keeps brackets in a name from acting as wildcards, and SilentlyContinue lets the
    // later removals run when this shortcut is absent.
    script += "Remove-Item -LiteralPath \"$([Environment]::GetFolderPath('Desktop'))\\$n.lnk\" -Force "
              "-ErrorAction SilentlyContinue;\n";
    script += "$p=\"$([Environment]::GetFolderPath('StartMenu'))\\Programs\";\n";
    script += "Remove-Item -LiteralPath \"$p\\Quorvane\\$n.lnk\" -Force -ErrorAction SilentlyContinue;\n";
    // Also removes a shortcut of this name lying directly in Programs, outside the Quorvane
    // folder.
    script += "Remove-Item -LiteralPath \"$p\\$n.lnk\" -Force -ErrorAction SilentlyContinue;\n";
    script += "$v=\"$p\\Quorvane\";\n";
    // The folder goes only when it is empty, so other shortcuts survive; Force makes hidden
    // entries count as content.
    script += "if((Test-Path $v) -and -not (Get-ChildItem -Force $v)){Remove-Item -LiteralPath $v -Force "
              "-ErrorAction SilentlyContinue}";
    return script;
}

std::string build_self_uninstall_script(uint64_t pid, std::string_view exe)
{
    // Windows does not delete the file of a running program, so the script first waits for the
    // process, up to 30 seconds, and then 400 ms more. The removal is tried even if the wait times
    // out.
    return "try{Wait-Process -Id " + std::to_string(pid)
        + " -Timeout 30 -ErrorAction SilentlyContinue}catch{};Start-Sleep -Milliseconds 400;Remove-Item "
          "-LiteralPath '"
        + escape_powershell_quotes(exe) + "' -Force -ErrorAction SilentlyContinue";
}

} // namespace vendelo::platform
