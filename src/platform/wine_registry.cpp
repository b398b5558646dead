#include "platform/wine_registry.h"

#include "platform/file_query.h"
#include "util/text_codec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vendelo::platform {

namespace fs = std::filesystem;
using text_codec::append_utf8;
using text_codec::hex_digit;

namespace {

constexpr std::string_view header = "WINE REGISTRY Version 2";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim_left(std::string_view s)
{
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view trim_right(std::string_view s)
{
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Turns UTF-16 code units (from escapes or UTF-16LE data) and code points into
// UTF-8; a surrogate without its other half makes the text unreadable.
class Utf8Builder {
public:
    explicit Utf8Builder(std::string& out) : m_out(out) {}

    void unit(std::uint32_t u)
    {
        if (m_high) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                append_utf8(m_out, 0x10000 + ((m_high - 0xD800) << 10) + (u - 0xDC00));
                m_high = 0;
            } else {
                m_ok = false;
            }
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            m_high = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            m_ok = false;
        } else {
            append_utf8(m_out, u);
        }
    }
    // Bytes of one UTF-8 sequence already checked.
    void raw(std::string_view bytes)
    {
        if (m_high)
            m_ok = false;
        m_out.append(bytes);
    }
    bool finish() const { return m_ok && !m_high; }

private:
    std::string& m_out;
    std::uint32_t m_high = 0;
    bool m_ok = true;
};

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
size_t utf8_sequence(std::string_view s)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(0);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (length == 0 || s.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    }
    if (length == 3 && ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0)))
        return 0; // overlong, or a surrogate
    if (length == 4 && ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90)))
        return 0; // overlong, or past U+10FFFF
    return length;
}

// Decodes an escaped text from `line` at `pos` up to the unescaped `end` character
// and leaves `pos` after it. False when the end is missing or the text is not readable.
bool decode_escaped(std::string_view line, size_t& pos, char end, std::string& out)
{
    out.clear();
    Utf8Builder text(out);
    while (pos < line.size()) {
        char c = line[pos];
        if (c == end) {
            ++pos;
            return text.finish();
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            size_t n = utf8_sequence(line.substr(pos));
            if (n == 0)
                return false;
            text.raw(line.substr(pos, n));
            pos += n;
            continue;
        }
        if (c != '\\') {
            text.unit(static_cast<unsigned char>(c));
            ++pos;
            continue;
        }
        if (++pos >= line.size())
            return false;
        c = line[pos];
        switch (c) {
        case 'a': text.unit('\a'); ++pos; break;
        case 'b': text.unit('\b'); ++pos; break;
        case 'e': text.unit(0x1B); ++pos; break;
        case 'f': text.unit('\f'); ++pos; break;
        case 'n': text.unit('\n'); ++pos; break;
        case 'r': text.unit('\r'); ++pos; break;
        case 't': text.unit('\t'); ++pos; break;
        case 'v': text.unit('\v'); ++pos; break;
        case 'x': {
            ++pos;
            std::uint32_t unit = 0;
            int digits = 0;
            for (; digits < 4 && pos < line.size() && hex_digit(line[pos]) >= 0; ++digits, ++pos)
                unit = unit * 16 + static_cast<std::uint32_t>(hex_digit(line[pos]));
            text.unit(digits ? unit : 'x');
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                std::uint32_t unit = 0;
                for (int digits = 0; digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++digits, ++pos)
                    unit = unit * 8 + static_cast<std::uint32_t>(line[pos] - '0');
                text.unit(unit);
            } else if (static_cast<unsigned char>(c) < 0x80) {
                text.unit(static_cast<unsigned char>(c)); // "\\", "\"", "\[", "\]" and any other
                ++pos;
            } // a non-ASCII character after "\" is taken on the next turn as itself
        }
    }
    return false;
}

// "01,02, 0a": two hex digits a byte, commas between, a trailing comma allowed.
std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view data)
{
    std::vector<std::uint8_t> bytes;
    size_t i = 0;
    auto skip_blanks = [&] {
        while (i < data.size() && is_blank(data[i]))
            ++i;
    };
    skip_blanks();
    while (i < data.size()) {
        int hi = hex_digit(data[i]);
        int lo = i + 1 < data.size() ? hex_digit(data[i + 1]) : -1;
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        i += 2;
        skip_blanks();
        if (i == data.size())
            break;
        if (data[i] != ',')
            return std::nullopt;
        ++i;
        skip_blanks();
    }
    return bytes;
}

std::string hex_text(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// REG_MULTI_SZ parts: NUL-separated, ending at the first empty one.
std::vector<std::string> split_multi(std::string_view text)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < text.size()) {
        size_t cut = text.find('\0', i);
        if (cut == std::string_view::npos)
            cut = text.size();
        if (cut == i)
            break;
        parts.emplace_back(text.substr(i, cut - i));
        i = cut + 1;
    }
    return parts;
}

std::string_view without_trailing_nuls(std::string_view text)
{
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> utf16le_text(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() % 2)
        return std::nullopt;
    std::string out;
    Utf8Builder text(out);
    for (size_t i = 0; i < bytes.size(); i += 2)
        text.unit(static_cast<std::uint32_t>(bytes[i] | (bytes[i + 1] << 8)));
    if (!text.finish())
        return std::nullopt;
    return out;
}

// A value of Windows type `type` from string data; nothing when the type carries no text.
std::optional<RegistryValue> string_value(unsigned long type, std::string_view text)
{
    RegistryValue v;
    switch (type) {
    case 1:
    case 2:
        v.type = type == 1 ? RegistryType::String : RegistryType::ExpandString;
        v.text = std::string(without_trailing_nuls(text));
        return v;
    case 7:
        v.type = RegistryType::MultiString;
        v.strings = split_multi(text);
        return v;
    default:
        return std::nullopt;
    }
}

std::optional<RegistryValue> bytes_value(unsigned long type, const std::vector<std::uint8_t>& bytes)
{
    RegistryValue v;
    if (type == 1 || type == 2 || type == 7) {
        auto text = utf16le_text(bytes);
        if (!text)
            return std::nullopt;
        return string_value(type, *text);
    }
    if (type == 4 && bytes.size() == 4) {
        v.type = RegistryType::DWord;
        for (size_t i = 0; i < 4; ++i)
            v.number |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        return v;
    }
    if (type == 11 && bytes.size() == 8) {
        v.type = RegistryType::QWord;
        for (size_t i = 0; i < 8; ++i)
            v.number |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        return v;
    }
    v.type = RegistryType::Binary;
    v.text = hex_text(bytes);
    return v;
}

// "(N):" after "str" or "hex": the type number, and `rest` moved past the colon.
std::optional<unsigned long> type_suffix(std::string_view& rest)
{
    if (rest.empty() || rest.front() != '(')
        return std::nullopt;
    size_t close = rest.find(')');
    if (close == std::string_view::npos || close == 1 || close > 9 || close + 1 >= rest.size() || rest[close + 1] != ':')
        return std::nullopt;
    unsigned long type = 0;
    for (size_t i = 1; i < close; ++i) {
        int d = hex_digit(rest[i]);
        if (d < 0)
            return std::nullopt;
        type = type * 16 + static_cast<unsigned long>(d);
    }
    rest.remove_prefix(close + 2);
    return type;
}

// The value after "=": a quoted REG_SZ, str(N):"...", dword:XXXXXXXX, hex: or hex(N):.
std::optional<RegistryValue> parse_data(std::string_view data)
{
    std::string text;
    if (!data.empty() && data.front() == '"') {
        size_t pos = 1;
        if (!decode_escaped(data, pos, '"', text) || !trim_left(data.substr(pos)).empty())
            return std::nullopt;
        return RegistryValue::string(std::string(without_trailing_nuls(text)));
    }
    if (data.starts_with("str(")) {
        std::string_view rest = data.substr(3);
        auto type = type_suffix(rest);
        size_t pos = 1;
        if (!type || rest.empty() || rest.front() != '"' || !decode_escaped(rest, pos, '"', text) ||
            !trim_left(rest.substr(pos)).empty())
            return std::nullopt;
        return string_value(*type, text);
    }
    if (data.starts_with("dword:")) {
        std::string_view digits = trim_right(data.substr(6));
        if (digits.empty() || digits.size() > 8)
            return std::nullopt;
        std::uint32_t n = 0;
        for (char c : digits) {
            int d = hex_digit(c);
            if (d < 0)
                return std::nullopt;
            n = n * 16 + static_cast<std::uint32_t>(d);
        }
        return RegistryValue::dword(n);
    }
    if (data.starts_with("hex")) {
        std::string_view rest = data.substr(3);
        unsigned long type = 3;
        if (!rest.empty() && rest.front() == ':') {
            rest.remove_prefix(1);
        } else {
            auto suffix = type_suffix(rest);
            if (!suffix)
                return std::nullopt;
            type = *suffix;
        }
        auto bytes = parse_hex_bytes(rest);
        if (!bytes)
            return std::nullopt;
        return bytes_value(type, *bytes);
    }
    return std::nullopt;
}

// Splits the text into lines (without "\n" or a final "\r"), numbered from 1.
class Lines {
public:
    explicit Lines(std::string_view text) : m_text(text) {}
    bool next(std::string_view& line)
    {
        if (m_pos >= m_text.size())
            return false;
        size_t cut = m_text.find('\n', m_pos);
        if (cut == std::string_view::npos)
            cut = m_text.size();
        line = m_text.substr(m_pos, cut - m_pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_pos = cut + 1;
        ++m_number;
        return true;
    }
    size_t number() const { return m_number; }

private:
    std::string_view m_text;
    size_t m_pos = 0;
    size_t m_number = 0;
};

class Parser {
public:
    explicit Parser(std::string_view text) : m_lines(text) {}

    Result<WineRegistryText> run()
    {
        std::string_view line;
        if (!m_lines.next(line) || trim_right(line) != header)
            return Error("not a Wine registry file");
        while (m_lines.next(line)) {
            std::string_view body = trim_left(line);
            if (body.empty() || body.front() == ';' || body.front() == '#')
                continue;
            if (body.front() == '[')
                key_line(body);
            else if (body.front() == '"' || body.front() == '@')
                value_line(body);
            else
                skip();
        }
        return std::move(m_out);
    }

private:
    void skip()
    {
        if (m_out.skipped_lines++ == 0)
            m_out.first_skipped_line = m_lines.number();
    }

    void key_line(std::string_view body)
    {
        size_t pos = 1;
        std::string name;
        m_seen_key_header = true;
        m_in_key = decode_escaped(body, pos, ']', name);
        if (m_in_key) {
            m_key = clean_registry_key(name);
            m_in_key = !m_key.empty();
        }
        if (!m_in_key) {
            skip(); // its values go with it
            return;
        }
        m_out.tree.add_key(m_key);
    }

    void value_line(std::string_view body)
    {
        std::string name;
        std::string joined;
        std::optional<RegistryValue> value;
        size_t pos = 1;
        if (body.front() == '@' || decode_escaped(body, pos, '"', name)) {
            std::string_view rest = trim_left(body.substr(pos));
            if (!rest.empty() && rest.front() == '=') {
                std::string_view data = trim_left(rest.substr(1));
                if (data.starts_with("hex"))
                    data = join_continued(data, joined);
                value = parse_data(data);
            }
        }
        if (!m_in_key) {
            if (!m_seen_key_header)
                skip(); // a value before any key; after an unreadable key it goes with that key
            return;
        }
        if (!value) {
            skip();
            return;
        }
        m_out.tree.set_value(m_key, std::move(name), std::move(*value));
    }

    // Binary data runs on over the next lines while a line ends with "\".
    std::string_view join_continued(std::string_view data, std::string& joined)
    {
        data = trim_right(data);
        if (!data.ends_with('\\'))
            return data;
        joined = data;
        std::string_view more;
        while (!joined.empty() && joined.back() == '\\' && m_lines.next(more)) {
            joined.pop_back();
            joined += trim_right(trim_left(more));
        }
        return joined;
    }

    Lines m_lines;
    WineRegistryText m_out;
    std::string m_key;
    bool m_in_key = false;
    bool m_seen_key_header = false;
};

} // namespace

Result<WineRegistryText> parse_wine_registry(std::string_view text) { return Parser(text).run(); }

std::optional<fs::path> wine_prefix()
{
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix == '/')
        return fs::path(prefix);
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return fs::path(home) / ".wine";
    return std::nullopt;
}

fs::path WineRegistry::file(Hive hive) const { return m_prefix / (hive == Hive::CurrentUser ? "user.reg" : "system.reg"); }

std::shared_ptr<const RegistryTree> WineRegistry::read(Hive hive) const
{
    std::string path = file(hive).string();
    auto text = read_whole_file(path);
    if (!text) {
        if (path_exists(path))
            std::fprintf(stderr, "wine registry: cannot read %s\n", path.c_str());
        return nullptr;
    }
    auto parsed = parse_wine_registry(*text);
    if (!parsed.ok()) {
        std::fprintf(stderr, "wine registry: %s: %s\n", path.c_str(), parsed.error().message().c_str());
        return nullptr;
    }
    if (parsed->skipped_lines)
        std::fprintf(stderr, "wine registry: %s: %zu lines passed over, the first at line %zu\n", path.c_str(),
                     parsed->skipped_lines, parsed->first_skipped_line);
    return std::make_shared<const RegistryTree>(std::move(parsed->tree));
}

std::shared_ptr<const RegistryOverlay> default_wine_registry()
{
    auto prefix = wine_prefix();
    if (!prefix)
        return nullptr;
    return std::make_shared<WineRegistry>(std::move(*prefix));
}

} // namespace vendelo::platform
