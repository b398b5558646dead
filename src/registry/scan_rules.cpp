/*
 * Judges and normalises the texts an installed-program scan meets: names, manifest lines, icon
 * values and folder paths. The functions share no state and return owned strings or plain answers,
 * so no result points into the caller's input. Path equality is defined by scan_path_key, so keys
 * stored in a set and direct comparisons agree.
 */
#include "registry/scan_rules.h"

#include "catalog/unicode.h"
#include "util/text.h"

#include <array>

namespace vendelo::registry {

bool is_system_program(std::string_view name)
{
    // Keep the 27 in step with the list. With fewer texts the remaining elements would be empty
    // views, and find succeeds for an empty text in every name, so every program would count as
    // system software.
    static constexpr std::array<std::string_view, 27> marks = {
        "Microsoft",
        "Windows",
        "Visual C++",
        "Visual Studio",
        ".NET",
        "DirectX",
        "Update for",
        "Security Update",
        "Hotfix",
        "Driver",
        "Runtime",
        "Redistributable",
        "OneDrive",
        "Teams",
        "Edge",
        "WebView2",
        "Bing",
        "Xbox",
        "Azure",
        "Intel",
        "NVIDIA",
        "AMD",
        "Realtek",
        "AntiCheatExpert",
        "Steamworks Common Redistributables",
        "Steam Linux Runtime",
        "Proton",
    };
    for (auto mark : marks) {
        if (name.find(mark) != std::string_view::npos)
            return true;
    }
    return false;
}

std::optional<std::string> read_acf_value(std::string_view manifest, std::string_view key)
{
    std::string wanted = text::to_lower(key);
    size_t start = 0;
    while (start <= manifest.size()) {
        size_t end = manifest.find('\n', start);
        if (end == std::string_view::npos)
            end = manifest.size();
        std::string_view line = text::trim(manifest.substr(start, end - start));
        // Advances before the continue below, so skipped lines cannot repeat. After the last line
        // start becomes size + 1, which ends the loop.
        start = end + 1;
        if (line.empty() || line.front() != '"')
            continue;
        // The first two complete quoted tokens; an unclosed one is dropped.
        std::string_view tokens[2];
        int count = 0;
        size_t at = 0;
        // The line "appid" "730" yields appid and 730. A line holding just "AppState" yields one
        // token and is passed over, which is why nesting needs no tracking.
        while (count < 2) {
            size_t open = line.find('"', at);
            if (open == std::string_view::npos)
                break;
            size_t close = line.find('"', open + 1);
            if (close == std::string_view::npos)
                break;
            tokens[count++] = line.substr(open + 1, close - open - 1);
            at = close + 1;
        }
        if (count == 2 && text::to_lower(tokens[0]) == wanted)
            return std::string(tokens[1]);
    }
    return std::nullopt;
}

std::string without_trailing_separators(std::string_view path)
{
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.remove_suffix(1);
    return std::string(path);
}

// Trimming comes first because a blank after the last separator would hide it from the removal.
std::string scan_path_key(std::string_view path) { return text::to_lower(without_trailing_separators(text::trim(path))); }

bool paths_equal_ignore_case(std::string_view a, std::string_view b) { return scan_path_key(a) == scan_path_key(b); }

bool compare_scan_names(std::string_view a, std::string_view b) { return text::to_lower(a) < text::to_lower(b); }

std::string display_icon_path(std::string_view display_icon)
{
    std::string_view path = text::trim(display_icon);
    // The cut comes before the quotes are removed: in "C:\x.exe",0 the closing quote reaches the
    // end only once ,0 is gone.
    if (size_t comma = path.rfind(','); comma != std::string_view::npos)
        path = path.substr(0, comma);
    while (!path.empty() && path.front() == '"')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '"')
        path.remove_suffix(1);
    return std::string(path);
}

} // namespace vendelo::registry
