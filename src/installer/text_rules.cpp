#include "installer/text_rules.h"

#include "util/text.h"

namespace vendelo::installer {

namespace {

bool is_forbidden_in_file_name(unsigned char c)
{
    switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        return true;
    default:
        return c <= 0x20;
    }
}

} // namespace

std::string sanitize_file_name(std::string_view text)
{
    // Every character to replace is ASCII, and a UTF-8 continuation or lead byte is never
    // below 0x80, so a byte pass keeps one space per character.
    std::string out(text);
    for (char& c : out) {
        if (is_forbidden_in_file_name(static_cast<unsigned char>(c)))
            c = ' ';
    }
    return out;
}

std::string safe_shortcut_name(std::string_view name)
{
    const std::string cleaned = text::to_valid_utf8(sanitize_file_name(name));
    std::string_view view = text::trim(cleaned);
    // Dots go after the trim, so a blank in front of them stays.
    while (!view.empty() && view.back() == '.')
        view.remove_suffix(1);
    if (view.empty())
        return "App";
    return std::string(view);
}

std::string escape_powershell_quotes(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\'') {
            out += "''";
            continue;
        }
        // U+2018..U+201B are E2 80 98..9B.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            unsigned char third = static_cast<unsigned char>(text[i + 2]);
            if (third >= 0x98 && third <= 0x9B) {
                out.append(text.substr(i, 3));
                out.append(text.substr(i, 3));
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

} // namespace vendelo::installer
