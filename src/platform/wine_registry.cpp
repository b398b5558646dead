#include "platform/wine_registry.h"

#include "platform/file_query.h"
#include "platform/known_folders.h"
#include "util/text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vendelo::platform {

namespace fs = std::filesystem;
using text::append_utf8;
using text::hex_digit;
using text::next_code_point;

namespace {

constexpr std::string_view header = "WINE REGISTRY Version 2";

// The blanks of the .reg format: spaces and tabs (and the "\r" of a CRLF line), not
// Unicode White_Space (text::is_blank).
bool is_reg_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim_left(std::string_view s)
{
    while (!s.empty() && is_reg_blank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view trim_right(std::string_view s)
{
    while (!s.empty() && is_reg_blank(s.back()))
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
    // Well-formed UTF-8 taken as it is.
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

// Decodes an escaped text from `line` at `pos` up to the unescaped `end` character
// and leaves `pos` after it. False when the end is missing or the text is not readable.
bool decode_escaped(std::string_view line, size_t& pos, char end, std::string& out)
{
    out.clear();
    out.reserve(line.size() - pos);
    Utf8Builder text(out);
    while (pos < line.size()) {
        char c = line[pos];
        if (c == end) {
            ++pos;
            return text.finish();
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            size_t start = pos;
            bool valid = true;
            next_code_point(line, pos, &valid);
            if (!valid)
                return false;
            text.raw(line.substr(start, pos - start));
            continue;
        }
        if (c != '\\') {
            size_t run = pos + 1; // plain ASCII up to the next escape, end or other byte
            while (run < line.size() && line[run] != end && line[run] != '\\' && static_cast<unsigned char>(line[run]) < 0x80)
                ++run;
            text.raw(line.substr(pos, run - pos));
            pos = run;
            continue;
        }
        if (++pos >= line.size())
            return false;
        c = line[pos];
        switch (c) {
        case 'a':
            text.unit('\a');
            ++pos;
            break;
        case 'b':
            text.unit('\b');
            ++pos;
            break;
        case 'e':
            text.unit(0x1B);
            ++pos;
            break;
        case 'f':
            text.unit('\f');
            ++pos;
            break;
        case 'n':
            text.unit('\n');
            ++pos;
            break;
        case 'r':
            text.unit('\r');
            ++pos;
            break;
        case 't':
            text.unit('\t');
            ++pos;
            break;
        case 'v':
            text.unit('\v');
            ++pos;
            break;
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
        while (i < data.size() && is_reg_blank(data[i]))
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
        text.resize(without_trailing_nuls(text).size());
        return RegistryValue::string(std::move(text));
    }
    if (data.starts_with("str(")) {
        std::string_view rest = data.substr(3);
        auto type = type_suffix(rest);
        size_t pos = 1;
        if (!type || rest.empty() || rest.front() != '"' || !decode_escaped(rest, pos, '"', text) || !trim_left(rest.substr(pos)).empty())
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

// The next line of a block, without "\n" or a final "\r".
std::string_view take_line(std::string_view& text)
{
    size_t cut = text.find('\n');
    std::string_view line = text.substr(0, cut);
    text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool has_non_ascii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

// No empty component: nothing for clean_registry_key to do.
bool is_clean(std::string_view key)
{
    return !key.empty() && key.front() != '\\' && key.back() != '\\' && key.find("\\\\") == std::string_view::npos;
}

bool is_value_line(std::string_view body) { return !body.empty() && (body.front() == '"' || body.front() == '@'); }

// Where a value line's name ends (after its closing quote, or after "@"), or npos.
size_t name_end(std::string_view body)
{
    if (body.front() == '@')
        return 1;
    size_t pos = 1;
    while (pos < body.size()) {
        if (body[pos] == '"')
            return pos + 1;
        pos += body[pos] == '\\' ? 2 : 1;
    }
    return std::string_view::npos;
}

// Binary data runs on over the next lines while a line ends with a backslash.
bool runs_on(std::string_view body)
{
    if (!trim_right(body).ends_with('\\'))
        return false;
    size_t end = name_end(body);
    if (end == std::string_view::npos)
        return false;
    std::string_view rest = trim_left(body.substr(end));
    return !rest.empty() && rest.front() == '=' && trim_left(rest.substr(1)).starts_with("hex");
}

// A value runs on into the next line unless there is none or it starts a key (a
// damaged value must not swallow the next key).
bool next_line_continues(std::string_view text)
{
    return !text.empty() && !trim_left(take_line(text)).starts_with('[');
}

// Joins the lines a value runs on over into `joined`, taking them off `text`.
void join_run(std::string_view first, std::string_view& text, std::string& joined)
{
    joined = trim_right(first);
    while (!joined.empty() && joined.back() == '\\' && next_line_continues(text)) {
        joined.pop_back();
        joined += trim_right(trim_left(take_line(text)));
    }
    if (!joined.empty() && joined.back() == '\\')
        joined.pop_back(); // cut short: what came is read
}

// The next value entry of a key's block of lines: its name and data.
bool next_entry(std::string_view& block, RegistryTree::Entry& entry)
{
    while (!block.empty()) {
        std::string_view body = trim_left(take_line(block));
        if (!is_value_line(body))
            continue; // comments, meta lines and lines of no known shape
        entry.joined.clear();
        if (runs_on(body)) {
            join_run(body, block, entry.joined);
            body = entry.joined;
        }
        size_t pos = name_end(body);
        entry.readable = pos != std::string_view::npos;
        if (body.front() == '@') {
            entry.name = {};
        } else if (entry.readable && body.substr(1, pos - 2).find('\\') == std::string_view::npos && !has_non_ascii(body.substr(1, pos - 2))) {
            entry.name = body.substr(1, pos - 2); // nothing to decode
        } else {
            pos = 1;
            entry.readable = decode_escaped(body, pos, '"', entry.decoded);
            entry.name = entry.decoded;
        }
        std::string_view rest = entry.readable ? trim_left(body.substr(pos)) : std::string_view();
        entry.readable = !rest.empty() && rest.front() == '=';
        entry.data = entry.readable ? trim_left(rest.substr(1)) : std::string_view();
        return true;
    }
    return false;
}

bool read_value_data(std::string_view data, RegistryValue& value)
{
    auto parsed = parse_data(data);
    if (!parsed)
        return false;
    value = std::move(*parsed);
    return true;
}

// Finds the keys and the block of lines each one holds; what the lines say is read
// later, when asked for. Counts the lines that fit no known shape.
class Parser {
public:
    explicit Parser(std::shared_ptr<const std::string> text)
        : m_text(*text), m_rest(m_text)
    {
        m_out.tree = RegistryTree(std::move(text), { next_entry, read_value_data });
    }

    Result<WineRegistryText> run()
    {
        if (m_rest.empty() || trim_right(next_line()) != header)
            return Error("not a Wine registry file");
        while (!m_rest.empty()) {
            size_t start = m_text.size() - m_rest.size();
            std::string_view body = trim_left(next_line());
            if (body.empty() || body.front() == ';' || body.front() == '#')
                continue;
            if (body.front() == '[') {
                end_block(start);
                key_line(body);
            } else if (is_value_line(body)) {
                if (!m_seen_key_header)
                    skip(); // a value before any key
                if (runs_on(body))
                    skip_run();
            } else {
                skip();
            }
        }
        end_block(m_text.size());
        return std::move(m_out);
    }

private:
    std::string_view next_line()
    {
        ++m_line;
        return take_line(m_rest);
    }

    void skip()
    {
        if (m_out.skipped_lines++ == 0)
            m_out.first_skipped_line = m_line;
    }

    // The lines a value runs on over, as join_run takes them.
    void skip_run()
    {
        while (next_line_continues(m_rest) && trim_right(next_line()).ends_with('\\')) {
        }
    }

    // The lines since the last key's header are its block.
    void end_block(size_t end)
    {
        if (m_in_key && end > m_block_start)
            m_out.tree.add_block(m_key, m_text.substr(m_block_start, end - m_block_start));
        m_in_key = false;
    }

    void key_line(std::string_view body)
    {
        size_t pos = 1;
        std::string name;
        m_seen_key_header = true;
        std::string key;
        if (decode_escaped(body, pos, ']', name))
            key = is_clean(name) ? std::move(name) : clean_registry_key(name);
        if (key.empty()) {
            skip(); // its lines go with it
            return;
        }
        m_key = m_out.tree.add_key(key);
        m_in_key = true;
        m_block_start = m_text.size() - m_rest.size();
    }

    std::string_view m_text;
    std::string_view m_rest;
    size_t m_line = 0;
    WineRegistryText m_out;
    RegistryTree::KeyHandle m_key;
    size_t m_block_start = 0;
    bool m_in_key = false;
    bool m_seen_key_header = false;
};

} // namespace

Result<WineRegistryText> parse_wine_registry(std::string text)
{
    return Parser(std::make_shared<const std::string>(std::move(text))).run();
}

std::optional<fs::path> wine_prefix()
{
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix == '/')
        return fs::path(prefix);
    if (auto home = home_folder())
        return *home / ".wine";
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
    auto parsed = parse_wine_registry(std::move(*text));
    if (!parsed.ok()) {
        std::fprintf(stderr, "wine registry: %s: %s\n", path.c_str(), parsed.error().message().c_str());
        return nullptr;
    }
    if (parsed->skipped_lines)
        std::fprintf(stderr, "wine registry: %s: lines passed over: %zu, the first at line %zu\n", path.c_str(),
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
