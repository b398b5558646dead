/*
 * Turns raw path bytes into the UTF-8 names that archive entries carry. A source path goes to
 * source_entry_name, which refuses drives and picks the last useful component, then hands it to
 * lossy_utf8, which steps through the bytes by the lead-byte rules of rule_for.
 * check_packable_name is a separate step that callers run on a finished name. Nothing here touches
 * the disk or keeps state between calls.
 */
#include "archive/names.h"

#include <cstdint>

namespace vendelo::archive {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The number of continuation bytes after `lead` and the range its first one
// must fall in; the later ones are always 80..BF.
struct LeadRule {
    int continuations;
    std::uint8_t low;
    std::uint8_t high;
};

LeadRule rule_for(std::uint8_t lead)
{
    if (lead < 0x80)
        return { 0, 0, 0 };
    if (lead >= 0xC2 && lead <= 0xDF)
        return { 1, 0x80, 0xBF };
    if (lead == 0xE0)
        return { 2, 0xA0, 0xBF };
    // Tested before the E1..EF range below, which also holds ED and would let its second byte run
    // up to BF.
    if (lead == 0xED)
        return { 2, 0x80, 0x9F }; // no surrogates
    if (lead >= 0xE1 && lead <= 0xEF)
        return { 2, 0x80, 0xBF };
    if (lead == 0xF0)
        return { 3, 0x90, 0xBF };
    if (lead >= 0xF1 && lead <= 0xF3)
        return { 3, 0x80, 0xBF };
    if (lead == 0xF4)
        return { 3, 0x80, 0x8F }; // nothing above U+10FFFF
    return { -1, 0, 0 };
}

bool is_drive(std::string_view text)
{
    bool letter = !text.empty() && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
    if (!letter || text.size() < 2 || text[1] != ':')
        return false;
    return text.find_first_not_of("/\\", 2) == std::string_view::npos;
}

} // namespace

std::string lossy_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto lead = static_cast<std::uint8_t>(bytes[pos]);
        LeadRule rule = rule_for(lead);
        if (rule.continuations < 0) {
            out += replacement;
            ++pos;
            continue;
        }
        std::size_t end = pos + 1;
        bool complete = true;
        for (int k = 0; k < rule.continuations; ++k, ++end) {
            // Only the first continuation byte can have a narrowed range. For E2 82 41 the loop
            // accepts 82 and stops with `end` on 41, so the first two bytes become one U+FFFD and
            // 41 is read again as the letter A.
            std::uint8_t low = k == 0 ? rule.low : 0x80;
            std::uint8_t high = k == 0 ? rule.high : 0xBF;
            if (end >= bytes.size() || static_cast<std::uint8_t>(bytes[end]) < low
                || static_cast<std::uint8_t>(bytes[end]) > high) {
                complete = false;
                break;
            }
        }
        if (complete)
            out.append(bytes.substr(pos, end - pos));
        else
            out += replacement;
        pos = end;
    }
    return out;
}

std::optional<std::string> source_entry_name(std::string_view source)
{
    if (is_drive(source))
        return std::nullopt;
    std::string_view last;
    std::string_view rest = source;
    // Empty and "." parts leave `last` alone, so "a/b/./" gives "b". A ".." does replace it, so
    // "a/.." is refused below rather than packed as "a".
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (!part.empty() && part != ".")
            last = part;
    }
    if (last.empty() || last == "..")
        return std::nullopt;
    return lossy_utf8(last);
}

Status check_packable_name(std::string_view name, const std::filesystem::path& path)
{
    if (name.find('\\') != std::string_view::npos)
        return Error("cannot pack a name holding \\: " + path.string());
    return {};
}

} // namespace vendelo::archive
