// The key-line rule, one step per part of the line.
#include "key_line.h"

#include "text.h"
#include "velk/velk.h"

#include <array>

namespace velk::detail {

namespace {

bool can_start_key(std::string_view t)
{
    if (t.empty())
        return false;
    const char first = t[0];
    return !(first == '#' || first == '(' || first == '-' || first == '/' || first == ':' || first == '[');
}

// Each step reads its part at pos, directly behind the part before it, and returns the
// position after it.

// The key runs up to the first space, tab, "(", ":" or "[".
std::size_t read_key(std::string_view t, KeyLine& out)
{
    static constexpr auto ends_key = [] {
        std::array<bool, 256> table {};
        for (unsigned char c : { ' ', '\t', '(', ':', '[' })
            table[c] = true;
        return table;
    }();
    std::size_t pos = 0;
    while (pos < t.size() && !ends_key[static_cast<unsigned char>(t[pos])])
        ++pos;
    out.key = t.substr(0, pos);
    return pos;
}

// "(type)": up to the first ")"; without one, only the "(" is passed over.
std::size_t read_type_hint(std::string_view t, std::size_t pos, KeyLine& out)
{
    if (pos >= t.size() || t[pos] != '(')
        return pos;
    const std::size_t close = t.find(')', pos + 1);
    if (close == std::string_view::npos)
        return pos + 1;
    out.type_hint = t.substr(pos + 1, close - pos - 1);
    return close + 1;
}

// "[constraints]": up to the matching "]", else the first "]". False when there is no "]":
// then the constraints take the rest of the line and nothing follows them.
bool read_constraints(std::string_view t, std::size_t& pos, KeyLine& out)
{
    if (pos >= t.size() || t[pos] != '[')
        return true;
    std::size_t depth = 0;
    std::size_t end = std::string_view::npos;
    for (std::size_t i = pos; i < t.size() && end == std::string_view::npos; ++i) {
        if (t[i] == '[')
            ++depth;
        else if (t[i] == ']' && --depth == 0)
            end = i;
    }
    if (end == std::string_view::npos)
        end = t.find(']', pos + 1);
    if (end == std::string_view::npos) {
        out.constraints = t.substr(pos + 1);
        return false;
    }
    out.constraints = t.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    return true;
}

// ":a:b": up to the first space or tab, split on ":" (empty pieces kept), at most max_markers.
std::size_t read_markers(std::string_view t, std::size_t pos, KeyLine& out)
{
    if (pos >= t.size() || t[pos] != ':')
        return pos;
    std::size_t end = pos + 1;
    while (end < t.size() && t[end] != ' ' && t[end] != '\t')
        ++end;
    std::size_t from = pos + 1;
    while (out.markers.size() < max_markers) {
        const std::size_t colon = t.find(':', from);
        if (colon == std::string_view::npos || colon >= end) {
            out.markers.push_back(t.substr(from, end - from));
            break;
        }
        out.markers.push_back(t.substr(from, colon - from));
        from = colon + 1;
    }
    return end;
}

// The value: after spaces and tabs, without its inline comment.
void read_value(std::string_view t, std::size_t pos, KeyLine& out)
{
    while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t'))
        ++pos;
    out.value = strip_inline_comment(t.substr(pos));
}

// "random" with a value: the words that read as numbers become weights, and the value goes.
void rewrite_random(KeyLine& out)
{
    if (out.value.empty() || !out.has_marker("random"))
        return;
    std::string_view rest = out.value;
    while (true) {
        rest = rest.substr(leading_ws(rest));
        if (rest.empty())
            break;
        std::size_t end = 0;
        while (end < rest.size() && ws_len_at(rest, end) == 0)
            ++end;
        const std::string_view word = rest.substr(0, end);
        if (read_float(word))
            out.args.push_back(word);
        rest = rest.substr(end);
    }
    if (!out.args.empty())
        out.value = {};
}

// "inherit" with a value: the value becomes the source, and the key a section.
void rewrite_inherit(KeyLine& out)
{
    if (out.value.empty() || !out.has_marker("inherit"))
        return;
    out.args.assign(1, trim(out.value));
    out.value = {};
}

} // namespace

bool parse_key_line(std::string_view t, KeyLine& out)
{
    if (!can_start_key(t))
        return false;
    out.clear();
    std::size_t pos = read_key(t, out);
    pos = read_type_hint(t, pos, out);
    if (!read_constraints(t, pos, out))
        return true;
    pos = read_markers(t, pos, out);
    read_value(t, pos, out);
    rewrite_random(out);
    rewrite_inherit(out);
    return true;
}

} // namespace velk::detail
