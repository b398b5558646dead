/*
 * Decides how a string can be written into velk text without the reader changing it, and refuses
 * what no form can hold. A value goes down a fixed ladder, plain, then quoted, then block, and
 * each form is tried only after the one before it was ruled out; list items stop after quoted. The
 * predicates in the unnamed namespace mirror the reader's own rules, so a change in the reader's
 * syntax has to be matched in them.
 */
#include "library/velk_writer.h"

#include "util/text.h"

#include <velk/velk.h>


namespace vendelo::library {

namespace {

// Built with append: g++ 12 warns falsely (-Wrestrict) on "literal" + std::string temporaries.
std::string joined(std::string_view a, std::string_view b, std::string_view c = {})
{
    std::string out;
    out.reserve(a.size() + b.size() + c.size());
    out.append(a).append(b).append(c);
    return out;
}

bool has_inline_comment(std::string_view text)
{
    return text.find(" #") != std::string_view::npos || text.find(" //") != std::string_view::npos;
}

bool has_line_break(std::string_view text)
{
    return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

// Lines the reader consumes before looking at block values.
bool is_directive(std::string_view trimmed)
{
    // These match the whole text, so "!locked" is ordinary text, while the prefixes below match
    // whatever follows them.
    for (std::string_view word : { "!llm", "!lock", "!tool", "!active", "!schema" }) {
        if (trimmed == word)
            return true;
    }
    for (std::string_view prefix : { "!include ", "!use ", "#!mode:" }) {
        if (trimmed.substr(0, prefix.size()) == prefix)
            return true;
    }
    return false;
}

bool plain_safe(std::string_view text)
{
    if (text.empty() || has_line_break(text) || text::has_edge_white_space(text) || has_inline_comment(text))
        return false;
    // A bare "|" after a key is what velk_value_text itself writes to open a block, so it cannot
    // also stand for the text.
    if (text == "|" || text == "|+")
        return false;
    // Text that parse_scalar types as anything but a string, or gives back altered, fails here and
    // goes on to the quoted form.
    velk::Value typed = velk::parse_scalar(text);
    return typed.is_string() && typed.as_string() == text;
}

bool quoted_safe(std::string_view text)
{
    // The reader cuts comments before it looks at quotes, so quotes do not protect " #".
    return !has_line_break(text) && !has_inline_comment(text);
}

bool block_safe(std::string_view text)
{
    if (text.empty() || text.find('\r') != std::string_view::npos || text.size() > velk::max_block_bytes)
        return false;
    size_t start = 0;
    // With <= a final line break yields one more, empty line: for "a\n" start reaches 2, the size,
    // and the empty line found there refuses the text.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.empty() || text::has_edge_white_space(line))
            return false;
        if (line.substr(0, 1) == "#" || line.substr(0, 2) == "//" || line == "###" || is_directive(line))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

std::optional<std::string> velk_value_text(std::string_view text, std::string_view block_indent)
{
    if (!text::is_valid_utf8(text))
        return std::nullopt;
    if (plain_safe(text))
        return joined(" ", text);
    if (quoted_safe(text))
        return joined(" \"", text, "\"");
    if (block_safe(text)) {
        // With a block_indent of two spaces, "a #b\nc" becomes " |\n  a #b\n  c".
        std::string out = " |";
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            out += "\n";
            out += block_indent;
            out += text.substr(start, end - start);
            start = end + 1;
        }
        return out;
    }
    return std::nullopt;
}

std::optional<std::string> velk_list_item_text(std::string_view text)
{
    if (!text::is_valid_utf8(text))
        return std::nullopt;
    if (plain_safe(text))
        return std::string(text);
    if (quoted_safe(text))
        return joined("\"", text, "\"");
    // "a #b" ends here, although velk_value_text could still carry it as a block.
    return std::nullopt;
}

bool velk_key_storable(std::string_view key)
{
    if (key.empty() || !text::is_valid_utf8(key) || text::has_edge_white_space(key))
        return false;
    for (char c : key) {
        if (c == ' ' || c == '\t' || c == '(' || c == ':' || c == '[' || c == '\n' || c == '\r')
            return false;
    }
    char first = key[0];
    if (first == '#' || first == '-' || first == '/')
        return false;
    if (key == "###" || is_directive(key))
        return false;
    for (std::string_view refused : { "__proto__", "prototype", "constructor" }) {
        if (key == refused)
            return false;
    }
    return true;
}

std::string velk_number_text(double value) { return text::float_text(value, { .mark_small_whole = false }); }

} // namespace vendelo::library
