// The line reader: directives, comments, indentation, key lines, lists and block values.
//
// The tree is built in place with an explicit stack of open containers. Each stack entry keeps
// the container it resolved to; the cache is dropped whenever a value is replaced (the only
// way a container can be freed while the text is read) and re-resolved from the root.
#include "text.h"
#include "velk/velk.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velk {

namespace {

using detail::trim;
using detail::trim_end;

bool starts_with(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Moves a cut position back so that it does not split a UTF-8 character.
std::size_t back_to_boundary(std::string_view s, std::size_t cut)
{
    for (int step = 0; step < 3 && cut > 0 && cut < s.size(); ++step) {
        if ((static_cast<unsigned char>(s[cut]) & 0xC0) != 0x80)
            break;
        --cut;
    }
    return cut;
}

struct KeyLine {
    std::string_view key;
    std::optional<std::string_view> type_hint;
    std::optional<std::string_view> constraints;
    std::vector<std::string_view> markers;
    std::vector<std::string_view> args;
    std::string_view value;

    bool has_marker(std::string_view name) const
    {
        for (auto marker : markers) {
            if (marker == name)
                return true;
        }
        return false;
    }
};

// Takes a trimmed line apart into key, "(type)", "[constraints]", ":markers" and value.
bool parse_key_line(std::string_view t, KeyLine& out)
{
    if (t.empty())
        return false;
    const char first = t[0];
    if (first == '#' || first == '(' || first == '-' || first == '/' || first == ':' || first == '[')
        return false;
    out.type_hint.reset();
    out.constraints.reset();
    out.markers.clear();
    out.args.clear();
    out.value = {};

    const std::size_t n = t.size();
    std::size_t pos = 0;
    static constexpr auto ends_key = [] {
        std::array<bool, 256> table {};
        for (unsigned char c : { ' ', '\t', '(', ':', '[' })
            table[c] = true;
        return table;
    }();
    while (pos < n && !ends_key[static_cast<unsigned char>(t[pos])])
        ++pos;
    out.key = t.substr(0, pos);
    if (pos < n && t[pos] == '(') {
        const std::size_t close = t.find(')', pos + 1);
        if (close != std::string_view::npos) {
            out.type_hint = t.substr(pos + 1, close - pos - 1);
            pos = close + 1;
        } else {
            pos += 1;
        }
    }
    if (pos < n && t[pos] == '[') {
        std::size_t depth = 0;
        std::size_t end = std::string_view::npos;
        for (std::size_t i = pos; i < n; ++i) {
            if (t[i] == '[') {
                ++depth;
            } else if (t[i] == ']') {
                if (--depth == 0) {
                    end = i;
                    break;
                }
            }
        }
        if (end == std::string_view::npos)
            end = t.find(']', pos + 1);
        if (end == std::string_view::npos) {
            out.constraints = t.substr(pos + 1);
            return true;
        }
        out.constraints = t.substr(pos + 1, end - pos - 1);
        pos = end + 1;
    }
    if (pos < n && t[pos] == ':') {
        std::size_t end = pos + 1;
        while (end < n && t[end] != ' ' && t[end] != '\t')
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
        pos = end;
    }
    while (pos < n && (t[pos] == ' ' || t[pos] == '\t'))
        ++pos;
    out.value = strip_inline_comment(t.substr(pos));

    if (!out.value.empty() && out.has_marker("random")) {
        std::vector<std::string_view> weights;
        std::string_view rest = out.value;
        while (true) {
            rest = rest.substr(detail::leading_ws(rest));
            if (rest.empty())
                break;
            std::size_t end = 0;
            while (end < rest.size() && detail::ws_len_at(rest, end) == 0)
                ++end;
            const std::string_view word = rest.substr(0, end);
            if (detail::read_float(word))
                weights.push_back(word);
            rest = rest.substr(end);
        }
        if (!weights.empty()) {
            out.args = std::move(weights);
            out.value = {};
        }
    }
    if (!out.value.empty() && out.has_marker("inherit")) {
        out.args.assign(1, trim(out.value));
        out.value = {};
    }
    return true;
}

bool is_list_marker(const KeyLine& line)
{
    for (auto marker : line.markers) {
        if (marker == "random" || marker == "unique" || marker == "geo" || marker == "join")
            return true;
    }
    return false;
}

// Texts repeat the shape of their records, so a new object is given the room its previous
// sibling ended with (bounded, as the hint may be wrong); that saves growing it member by member.
constexpr std::size_t max_reserved_members = 32;

void reserve_like_sibling(const Object* container, Object& object)
{
    if (!container || container->empty())
        return;
    if (const Object* previous = (container->end() - 1)->second.if_object())
        object.reserve(std::min(previous->size(), max_reserved_members));
}

enum class Segment : std::uint8_t { Root, Key, ListItem };

struct StackEntry {
    std::int32_t indent;
    Segment segment;
    std::string key;
    std::size_t index = 0;
    // The container this entry stands for, valid while generation matches the reader's.
    Object* resolved = nullptr;
    std::uint64_t generation = 0;
};

struct ListState {
    std::string key;
    std::size_t position;
    std::int32_t indent;
    // The list's Array, valid while generation matches the reader's.
    Array* array = nullptr;
    std::uint64_t generation = 0;
};

// One line taken apart: its text, the bytes of leading white space and the trimmed text.
struct LineView {
    std::size_t index = static_cast<std::size_t>(-1);
    std::string_view raw;
    std::size_t lead = 0;
    std::string_view trimmed;
};

struct BlockState {
    std::string key;
    std::string text;
    std::int32_t indent;
    std::size_t position;
    bool keep_relative;
    std::int32_t base = -1;
};

class Reader {
public:
    Reader(std::string_view text, bool keep_metadata) : m_text(text), m_keep_metadata(keep_metadata) {}

    ParsedDocument run();

private:
    std::string_view line(std::size_t i) const
    {
        const std::size_t start = m_starts[i];
        std::size_t end = i + 1 < m_starts.size() ? m_starts[i + 1] - 1 : m_text.size();
        if (end > start && m_text[end - 1] == '\r')
            --end;
        return m_text.substr(start, end - start);
    }
    LineView view(std::size_t i) const
    {
        if (m_peek.index == i)
            return m_peek;
        LineView v;
        v.index = i;
        v.raw = line(i);
        v.lead = detail::leading_ws(v.raw);
        v.trimmed = trim_end(v.raw.substr(v.lead));
        return v;
    }
    // The next line after i that is not blank (kept in m_peek, so reading it later costs nothing),
    // or nullptr at the end of the text.
    const LineView* next_nonblank(std::size_t i)
    {
        for (++i; i < m_starts.size(); ++i) {
            LineView v = view(i);
            if (!v.trimmed.empty()) {
                m_peek = v;
                return &m_peek;
            }
        }
        return nullptr;
    }

    void build_line_index();
    bool directive(std::string_view trimmed);
    void add_block_line(std::string_view raw, std::string_view trimmed, std::int32_t indent);
    void store_block();
    void list_item(std::size_t line_index, std::string_view trimmed, std::int32_t indent);
    void key_line(std::size_t line_index, std::string_view trimmed, std::int32_t indent);
    void record_metadata(const KeyLine& parts);

    Object* resolve(std::size_t position);
    Object* walk(const StackEntry& entry, Object* parent) const;
    // Stores value under key in container; returns the stored value or nullptr when dropped.
    Value* store(Object* container, std::string_view key, Value&& value);
    void push(Segment segment, std::string_view key, std::size_t index, std::int32_t indent, Object* resolved);

    std::string_view m_text;
    bool m_keep_metadata;
    std::vector<std::uint32_t> m_starts;
    ParsedDocument m_doc;
    std::vector<StackEntry> m_stack;
    std::uint64_t m_generation = 1;
    std::optional<ListState> m_list;
    std::optional<BlockState> m_block;
    bool m_block_comment = false;
    KeyLine m_parts;
    LineView m_peek;
};

void Reader::build_line_index()
{
    const char* data = m_text.data();
    const std::size_t size = m_text.size();
    m_starts.reserve(size / 24 + 16);
    m_starts.push_back(0);
    std::size_t pos = 0;
    while (true) {
        const void* hit = size > pos ? std::memchr(data + pos, '\n', size - pos) : nullptr;
        if (!hit)
            break;
        const std::size_t at = static_cast<const char*>(hit) - data;
        if (m_starts.size() == max_lines) {
            // This is the last allowed line break: the text ends just before it.
            m_text = m_text.substr(0, at);
            break;
        }
        m_starts.push_back(static_cast<std::uint32_t>(at + 1));
        pos = at + 1;
    }
}

Object* Reader::walk(const StackEntry& entry, Object* parent) const
{
    if (!parent)
        return nullptr;
    Value* value = parent->find(entry.key);
    if (!value)
        return nullptr;
    if (entry.segment == Segment::ListItem) {
        if (!value->is_array() || entry.index >= value->as_array().size())
            return nullptr;
        value = &value->as_array()[entry.index];
    }
    return value->is_object() ? &value->as_object() : nullptr;
}

Object* Reader::resolve(std::size_t position)
{
    const std::size_t top = std::min(position, m_stack.size() - 1);
    StackEntry& target = m_stack[top];
    if (target.generation == m_generation && (target.resolved || top == 0))
        return target.resolved;
    // Re-resolve from the lowest entry whose cache cannot be trusted.
    std::size_t from = 1;
    while (from < top && m_stack[from].generation == m_generation && m_stack[from].resolved)
        ++from;
    for (std::size_t i = from; i <= top; ++i) {
        m_stack[i].resolved = walk(m_stack[i], m_stack[i - 1].resolved);
        m_stack[i].generation = m_generation;
    }
    return target.resolved;
}

Value* Reader::store(Object* container, std::string_view key, Value&& value)
{
    if (!container)
        return nullptr;
    const Object::Entry* before = container->empty() ? nullptr : &*container->begin();
    auto [stored, inserted] = container->insert_or_assign(key, std::move(value));
    if (!inserted) {
        ++m_generation; // an earlier value, perhaps an open container, was freed
    } else if (before && &*container->begin() != before) {
        // The members moved. Open containers live in containers lower on the stack, so only a
        // lower container moving them matters; the open list may live anywhere.
        const StackEntry& top = m_stack.back();
        if (container == top.resolved && top.generation == m_generation) {
            if (m_list)
                m_list->array = nullptr;
        } else {
            ++m_generation;
        }
    }
    return stored;
}

void Reader::push(Segment segment, std::string_view key, std::size_t index, std::int32_t indent, Object* resolved)
{
    StackEntry entry { indent, segment, std::string(key), index, resolved, m_generation };
    m_stack.push_back(std::move(entry));
}

bool Reader::directive(std::string_view t)
{
    if (t[0] == '!') {
        if (t == "!llm")
            return m_doc.llm = true;
        if (t == "!lock")
            return m_doc.lock = true;
        if (t == "!tool")
            return m_doc.tool = true;
        if (t == "!active")
            return m_doc.active = true;
        if (t == "!schema")
            return m_doc.schema = true;
        if (starts_with(t, "!include ")) {
            if (m_doc.includes.size() >= max_includes)
                return true;
            const std::string_view rest = trim(t.substr(9));
            std::size_t split = 0;
            while (split < rest.size() && detail::ws_len_at(rest, split) == 0)
                ++split;
            Include include;
            include.path = std::string(rest.substr(0, split));
            if (split < rest.size()) {
                include.alias = std::string(trim(rest.substr(split + detail::ws_len_at(rest, split))));
            } else {
                std::string_view alias = rest;
                const std::size_t slash = alias.find_last_of("/\\");
                if (slash != std::string_view::npos)
                    alias = alias.substr(slash + 1);
                if (alias.size() >= 5) {
                    const std::string_view tail = alias.substr(alias.size() - 5);
                    if (tail == ".velk" || tail == ".VELK")
                        alias = alias.substr(0, alias.size() - 5);
                }
                include.alias = std::string(alias);
            }
            m_doc.includes.push_back(std::move(include));
            return true;
        }
        if (starts_with(t, "!use ")) {
            const std::string_view rest = trim(t.substr(5));
            if (rest.empty() || rest[0] != '@')
                return true;
            Use use;
            const std::size_t as = rest.find(" as ");
            if (as != std::string_view::npos) {
                use.name = std::string(trim(rest.substr(0, as)));
                use.alias = std::string(trim(rest.substr(as + 4)));
            } else {
                use.name = std::string(rest);
                const std::size_t slash = rest.rfind('/');
                use.alias = std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
            }
            m_doc.uses.push_back(std::move(use));
            return true;
        }
        return false;
    }
    if (t[0] == '#' && starts_with(t, "#!mode:")) {
        std::string_view mode = t.substr(7);
        const std::size_t colon = mode.find(':');
        if (colon != std::string_view::npos)
            mode = mode.substr(0, colon);
        mode = trim(mode);
        m_doc.active = mode == "active";
        return true;
    }
    return false;
}

void Reader::add_block_line(std::string_view raw, std::string_view trimmed, std::int32_t indent)
{
    BlockState& block = *m_block;
    if (block.text.size() >= max_block_bytes)
        return;
    if (!block.text.empty()) {
        block.text.push_back('\n');
        if (block.text.size() >= max_block_bytes)
            return;
    }
    std::string_view content = trimmed;
    if (block.keep_relative) {
        if (block.base < 0)
            block.base = indent;
        content = trim_end(raw);
        std::size_t cut = static_cast<std::size_t>(std::min(indent, block.base));
        // Never split a multi-byte white-space character: keep it whole.
        cut = back_to_boundary(content, cut);
        content = content.substr(cut);
    }
    const std::size_t room = max_block_bytes - block.text.size();
    if (content.size() > room)
        content = content.substr(0, back_to_boundary(content, room));
    block.text.append(content);
}

void Reader::store_block()
{
    BlockState& block = *m_block;
    store(resolve(block.position), block.key, Value(std::move(block.text)));
    m_block.reset();
}

void Reader::list_item(std::size_t line_index, std::string_view trimmed, std::int32_t indent)
{
    // A new item closes every deeper container, also section keys opened inside the previous
    // item, so that the lines below this item land in its own object.
    while (m_stack.size() > 1 && m_stack.back().indent >= indent)
        m_stack.pop_back();

    const std::string_view text = strip_inline_comment(trim(trimmed.substr(2)));

    bool has_children = false;
    if (const LineView* next = next_nonblank(line_index)) {
        has_children = static_cast<std::int64_t>(next->lead) > indent && !starts_with(next->trimmed, "- ")
            && !starts_with(next->trimmed, "#") && !starts_with(next->trimmed, "//");
    }

    if (!m_list->array || m_list->generation != m_generation) {
        m_list->array = nullptr;
        Object* container = resolve(m_list->position);
        if (!container)
            return;
        Value* list = container->find(m_list->key);
        if (!list)
            list = store(container, m_list->key, Value::make_array());
        if (!list->is_array())
            return;
        m_list->array = &list->as_array();
        m_list->generation = m_generation;
    }
    Array& items = *m_list->array;
    if (items.size() >= max_array_items)
        return;
    if (items.empty())
        items.reserve(2);

    // Items are stored in place: when the array grows they move, and so would the open item
    // containers of this list lower on the stack.
    if (items.size() == items.capacity() && m_stack.size() - 1 > m_list->position)
        ++m_generation;
    if (!has_children) {
        items.push_back(parse_scalar(text));
        return;
    }
    Object object;
    if (const Object* previous = items.empty() ? nullptr : items.back().if_object())
        object.reserve(std::min(previous->size(), max_reserved_members));
    if (parse_key_line(text, m_parts)) {
        Value member;
        if (m_parts.type_hint)
            member = cast_typed_value(m_parts.value, *m_parts.type_hint);
        else if (!m_parts.value.empty())
            member = parse_scalar(m_parts.value);
        else
            member = Value::make_object();
        object.set(m_parts.key, std::move(member));
    } else {
        object.set("_value", parse_scalar(text));
    }
    items.push_back(Value(std::move(object)));
    const std::size_t index = items.size() - 1;
    if (m_stack.size() < max_stack_entries) {
        StackEntry entry { indent, Segment::ListItem, m_list->key, index, nullptr, 0 };
        Object* parent = resolve(m_stack.size() - 1);
        entry.resolved = walk(entry, parent);
        entry.generation = m_generation;
        m_stack.push_back(std::move(entry));
    }
}

void Reader::record_metadata(const KeyLine& parts)
{
    if (!parts.type_hint && !parts.constraints && parts.markers.empty())
        return;
    std::string path;
    for (std::size_t i = 1; i < m_stack.size(); ++i) {
        if (m_stack[i].segment != Segment::Key)
            continue;
        if (!path.empty())
            path.push_back('.');
        path.append(m_stack[i].key);
    }
    KeyMeta meta;
    if (parts.constraints)
        meta.constraints = parse_constraints(*parts.constraints);
    meta.markers.assign(parts.markers.begin(), parts.markers.end());
    meta.args.assign(parts.args.begin(), parts.args.end());
    if (parts.type_hint)
        meta.type_hint = std::string(*parts.type_hint);
    m_doc.metadata[path].insert_or_assign(std::string(parts.key), std::move(meta));
}

void Reader::key_line(std::size_t line_index, std::string_view trimmed, std::int32_t indent)
{
    KeyLine& parts = m_parts;
    if (!parse_key_line(trimmed, parts))
        return;
    if (parts.key == "__proto__" || parts.key == "prototype" || parts.key == "constructor")
        return;
    while (m_stack.size() > 1 && m_stack.back().indent >= indent)
        m_stack.pop_back();
    if (m_doc.active && m_keep_metadata)
        record_metadata(parts);

    const std::size_t top = m_stack.size() - 1;
    Object* container = resolve(top);
    if (parts.value == "|" || parts.value == "|+") {
        store(container, parts.key, Value(std::string()));
        m_block = BlockState { std::string(parts.key), std::string(), indent, top, parts.value.size() == 2 };
        return;
    }
    if (parts.value.empty() && is_list_marker(parts)) {
        store(container, parts.key, Value::make_array());
        m_list = ListState { std::string(parts.key), top, indent };
        return;
    }
    if (!parts.value.empty()) {
        store(container, parts.key,
            parts.type_hint ? cast_typed_value(parts.value, *parts.type_hint) : parse_scalar(parts.value));
        return;
    }
    const LineView* next = next_nonblank(line_index);
    if (next && starts_with(next->trimmed, "- ")) {
        store(container, parts.key, Value::make_array());
        m_list = ListState { std::string(parts.key), top, indent };
        return;
    }
    Value object = Value::make_object();
    reserve_like_sibling(container, object.as_object());
    Value* stored = store(container, parts.key, std::move(object));
    if (m_stack.size() < max_stack_entries)
        push(Segment::Key, parts.key, 0, indent, stored ? &stored->as_object() : nullptr);
}

ParsedDocument Reader::run()
{
    if (m_text.size() > max_input_bytes)
        m_text = m_text.substr(0, back_to_boundary(m_text, max_input_bytes));
    build_line_index();
    m_stack.reserve(max_stack_entries);
    m_stack.push_back(StackEntry { -1, Segment::Root, std::string(), 0, &m_doc.root.as_object(), 0 });

    const std::size_t count = m_starts.size();
    for (std::size_t i = 0; i < count; ++i) {
        const LineView current = view(i);
        const std::string_view raw = current.raw;
        const std::size_t lead = current.lead;
        const std::string_view trimmed = current.trimmed;
        if (trimmed.empty())
            continue;
        const char first = trimmed[0];
        if ((first == '!' || first == '#') && directive(trimmed))
            continue;
        if (first == '#' && trimmed == "###") {
            m_block_comment = !m_block_comment;
            continue;
        }
        if (m_block_comment)
            continue;
        if (first == '#' || starts_with(trimmed, "//"))
            continue;
        const auto indent = static_cast<std::int32_t>(lead);
        if (m_block) {
            if (indent > m_block->indent) {
                add_block_line(raw, trimmed, indent);
                continue;
            }
            store_block();
        }
        if (starts_with(trimmed, "- ")) {
            if (m_list && indent > m_list->indent)
                list_item(i, trimmed, indent);
            continue;
        }
        if (m_list && indent <= m_list->indent) {
            m_list.reset();
            while (m_stack.size() > 1 && m_stack.back().segment == Segment::ListItem && m_stack.back().indent >= indent)
                m_stack.pop_back();
        }
        key_line(i, trimmed, indent);
    }
    if (m_block)
        store_block();
    return std::move(m_doc);
}

} // namespace

ParsedDocument parse_document(std::string_view text)
{
    Reader reader(text, true);
    return reader.run();
}

Object parse(std::string_view text)
{
    // Only the root is kept, so the metadata (whose size grows with the depth of long keys)
    // is not gathered at all.
    Reader reader(text, false);
    ParsedDocument document = reader.run();
    return std::move(document.root.as_object());
}

} // namespace velk
