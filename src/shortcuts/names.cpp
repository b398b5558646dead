#include "shortcuts/names.h"

#include "util/text.h"

namespace vendelo::shortcuts {

namespace {

bool is_forbidden_in_file_name(unsigned char c)
{
    switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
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

std::string uninstall_link(std::string_view id)
{
    return "vendelo://uninstall/" + text::percent_encode(id);
}

} // namespace vendelo::shortcuts
