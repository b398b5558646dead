/*
 * Repairs arbitrary bytes into valid UTF-8 and trims Unicode white space, stepping through the
 * text one decoded sequence at a time. decode_at reports how many bytes to pass over even for an
 * invalid sequence, so the repair loop moves on in the same way after good and bad input. No state
 * is kept between calls. Trimming returns a view into the caller's text, which must outlive it.
 */
#include "util/utf8.h"

#include <cstdint>

namespace vendelo {

namespace {

struct Decoded {
    char32_t code;
    size_t length; // bytes consumed; 0 never happens
    bool valid;
};

// Decodes one UTF-8 sequence at `pos` (strict: no overlong forms, no surrogates).
Decoded decode_at(std::string_view s, size_t pos)
{
    auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    uint8_t lead = byte(pos);
    if (lead < 0x80)
        return { lead, 1, true };
    size_t need;
    char32_t code;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        need = 1, code = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 2, code = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 3, code = lead & 0x07, min = 0x10000;
    } else {
        return { 0xFFFD, 1, false };
    }
    size_t i = 1;
    // Stops at the first byte that is not a continuation and leaves it for the next call: E2 82 41
    // gives length 2, and 41 is then decoded afresh as "A".
    for (; i <= need; ++i) {
        if (pos + i >= s.size() || (byte(pos + i) & 0xC0) != 0x80)
            return { 0xFFFD, i, false };
        code = (code << 6) | (byte(pos + i) & 0x3F);
    }
    // C0 AF decodes to 0x2F, below the 0x80 a two-byte form must reach, so it is refused as
    // overlong. Both bytes are consumed and yield one U+FFFD.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return { 0xFFFD, i, false };
    return { code, i, true };
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The Unicode White_Space property (25 code points).
bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

} // namespace

std::string to_valid_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        auto d = decode_at(bytes, pos);
        if (d.valid)
            out.append(bytes.substr(pos, d.length));
        else
            append_utf8(out, 0xFFFD);
        pos += d.length;
    }
    return out;
}

std::string_view trim_white_space(std::string_view view)
{
    while (!view.empty()) {
        auto d = decode_at(view, 0);
        // An invalid sequence decodes as U+FFFD, which is not white space, so trimming stops
        // there.
        if (!is_white_space(d.code))
            break;
        view.remove_prefix(d.length);
    }
    // At the end: walk back to the start of the last character.
    while (!view.empty()) {
        size_t start = view.size() - 1;
        // For a trailing E3 80 80 (U+3000) this steps back over both 80 bytes to E3, and all three
        // are removed together.
        while (start > 0 && (static_cast<uint8_t>(view[start]) & 0xC0) == 0x80)
            --start;
        auto d = decode_at(view, start);
        if (!is_white_space(d.code))
            break;
        view.remove_suffix(view.size() - start);
    }
    return view;
}

} // namespace vendelo
