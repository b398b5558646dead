// The line reader: directives, comments, indentation, key lines, lists and block values.
//
// The tree is built in place with an explicit stack of open containers. Each stack entry keeps
// the container it resolved to; the cache is dropped whenever a container is replaced (the
// only way one can be freed while the text is read) and re-resolved from the root.
// Values are written straight into the member or item that holds them, and keys on the stack
// are views into the text, which outlives the read.
#include "arena.h"
#include "build.h"
#include "key_line.h"
#include "lines.h"
#include "text.h"
#include "velk/velk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace velk {

namespace {

using detail::Build;
using detail::KeyLine;
using detail::Line;
using detail::Lines;
using detail::parse_key_line;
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

bool is_list_marker(const KeyLine& line)
{
    for (auto marker : line.markers) {
        if (marker == "random" || marker == "unique" || marker == "geo" || marker == "join")
            return true;
    }
    return false;
}

bool is_refused_key(std::string_view key)
{
    return key == "__proto__" || key == "prototype" || key == "constructor";
}

// Texts repeat the shape of their records, so a new object is given the room its previous
// sibling ended with (bounded, as the hint may be wrong); that saves growing it member by member.
constexpr std::size_t max_reserved_members = 32;

// Objects this large are given room for the rest of the text when they fill (see make_room).
constexpr std::size_t large_object = 1024;

std::size_t room_like(const Value* previous_sibling)
{
    const Object* previous = previous_sibling ? previous_sibling->if_object() : nullptr;
    return previous ? std::min(previous->size(), max_reserved_members) : 0;
}

// ---- The reader ----

enum class Segment : std::uint8_t { Root,
    Key,
    ListItem };

struct StackEntry {
    std::int32_t indent;
    Segment segment;
    std::string_view key;
    std::size_t index = 0;
    // The container this entry stands for, valid while generation matches the reader's.
    Object* resolved = nullptr;
    std::uint64_t generation = 0;
    // Where in the text the container was opened.
    std::size_t opened_at = 0;
};

struct ListState {
    std::string_view key;
    std::size_t position;
    std::int32_t indent;
    // The list's Array, valid while generation matches the reader's.
    Array* array = nullptr;
    std::uint64_t generation = 0;
};

struct BlockState {
    std::string_view key;
    std::int32_t indent;
    std::size_t position;
    bool keep_relative;
    std::int32_t base = -1;
};

// The open containers, kept in the reader itself: a heap block for them would be the only
// large heap request of a read.
class Stack {
public:
    std::size_t size() const { return m_size; }
    StackEntry& back() { return m_entries[m_size - 1]; }
    StackEntry& operator[](std::size_t i) { return m_entries[i]; }
    void pop_back() { --m_size; }
    // Callers keep to max_stack_entries.
    void push_back(const StackEntry& entry) { m_entries[m_size++] = entry; }

private:
    std::array<StackEntry, max_stack_entries> m_entries;
    std::size_t m_size = 0;
};

std::string_view cut_to_input_limit(std::string_view text, std::size_t limit)
{
    return text.size() > limit ? text.substr(0, back_to_boundary(text, limit)) : text;
}

class Reader {
public:
    Reader(std::string_view text, const ReadOptions& options, bool keep_metadata)
        : m_text(cut_to_input_limit(text, options.max_input_bytes)), m_lines(m_text, options.max_lines),
          m_keep_metadata(keep_metadata)
    {
        if (m_text.size() < text.size())
            m_cut = Cut::InputBytes;
    }

    ParsedDocument run();
    // The first limit that left something out; valid after run.
    Cut cut() const { return m_cut; }

private:
    void read_line(const Line& line);
    bool directive(std::string_view trimmed);
    void add_block_line(std::string_view raw, std::string_view trimmed, std::int32_t indent);
    void store_block();
    void close_list(std::int32_t indent);
    void list_item(const Line& line, std::int32_t indent);
    Array* list_array();
    void add_item_object(Array& items, std::string_view text, std::int32_t indent);
    void key_line(const Line& line, std::int32_t indent);
    void store_value(Object* container, const KeyLine& parts);
    void open_list(Object* container, std::string_view key, std::size_t position, std::int32_t indent);
    void open_section(Object* container, std::string_view key, std::int32_t indent);
    void record_metadata(const KeyLine& parts);

    Object* resolve(std::size_t position);
    Object* walk(const StackEntry& entry, Object* parent) const;
    // The Null member under key in container, where a value is to be written; nullptr when
    // there is no container and the value is dropped.
    Value* member(Object* container, std::string_view key);
    void make_room(Object& container);
    void pop_deeper(std::int32_t indent);
    void note_cut(Cut cut)
    {
        if (m_cut == Cut::None)
            m_cut = cut;
    }

    std::string_view m_text;
    Lines m_lines;
    bool m_keep_metadata;
    ParsedDocument m_doc;
    Stack m_stack;
    std::uint64_t m_generation = 1;
    std::optional<ListState> m_list;
    std::optional<BlockState> m_block;
    // The open block's text; one buffer for all blocks, so that it grows only for the largest.
    std::string m_block_text;
    bool m_block_comment = false;
    KeyLine m_parts;
    Cut m_cut = Cut::None;
};

Value* Reader::member(Object* container, std::string_view key)
{
    if (!container)
        return nullptr;
    const Object::Entry* before = container->empty() ? nullptr : std::as_const(*container).begin();
    if (container->size() >= large_object && container->size() == Build::capacity(*container))
        make_room(*container);
    auto [slot, inserted] = Build::member(*container, key);
    if (!inserted) {
        // An earlier value is freed; only a container can be one the stack or the list holds
        // (a block's own placeholder text, the common case, is not).
        if (slot->is_array() || slot->is_object())
            ++m_generation;
        Build::clear(*slot);
    } else if (before && std::as_const(*container).begin() != before) {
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
    return slot;
}

// A large object that is full (the root or a section of a long text, mostly) is given the room
// the rest of the text will likely need, judged by how many members the text so far made, so
// that it does not grow step by step, copying its members and its table each time, through
// memory the rest of the tree needs. Bounded: a section that ends early wastes what it left.
void Reader::make_room(Object& container)
{
    const StackEntry& top = m_stack.back();
    if (top.resolved != &container || (m_stack.size() > 1 && top.generation != m_generation))
        return;
    const std::size_t size = container.size();
    const std::size_t at = m_lines.position();
    const std::size_t read = std::max<std::size_t>(at - top.opened_at, 1);
    const std::size_t left = m_text.size() - at;
    const std::size_t likely = size + size * left / read + size / 8;
    container.reserve(std::clamp(likely, size + 1, size * 4));
}

// Pops every stack entry, of any kind, at the line's indentation or deeper.
void Reader::pop_deeper(std::int32_t indent)
{
    while (m_stack.size() > 1 && m_stack.back().indent >= indent)
        m_stack.pop_back();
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
    std::string& text = m_block_text;
    // Blank lines never get here, so each line that does not fit is text left out.
    if (text.size() >= max_block_bytes)
        return note_cut(Cut::BlockBytes);
    if (!text.empty()) {
        text.push_back('\n');
        if (text.size() >= max_block_bytes)
            return note_cut(Cut::BlockBytes);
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
    const std::size_t room = max_block_bytes - text.size();
    if (content.size() > room) {
        content = content.substr(0, back_to_boundary(content, room));
        note_cut(Cut::BlockBytes);
    }
    text.append(content);
}

void Reader::store_block()
{
    BlockState& block = *m_block;
    if (Value* slot = member(resolve(block.position), block.key))
        Build::string(*slot, std::string_view(m_block_text));
    m_block_text.clear();
    m_block.reset();
}

// A line at or above the list key's indentation ends the list and the items it opened.
void Reader::close_list(std::int32_t indent)
{
    m_list.reset();
    while (m_stack.size() > 1 && m_stack.back().segment == Segment::ListItem && m_stack.back().indent >= indent)
        m_stack.pop_back();
}

// The open list's Array, stored as [] when its container has nothing under the key yet;
// nullptr when the item is to be dropped.
Array* Reader::list_array()
{
    if (m_list->array && m_list->generation == m_generation)
        return m_list->array;
    m_list->array = nullptr;
    Object* container = resolve(m_list->position);
    if (!container)
        return nullptr;
    Value* list = Build::find(*container, m_list->key);
    if (!list) {
        list = member(container, m_list->key);
        Build::array(*list);
    }
    if (!list->is_array())
        return nullptr;
    m_list->array = &list->as_array();
    m_list->generation = m_generation;
    return m_list->array;
}

void Reader::list_item(const Line& line, std::int32_t indent)
{
    // A new item closes every deeper container, also section keys opened inside the previous
    // item, so that the lines below this item land in its own object.
    pop_deeper(indent);

    const std::string_view text = strip_inline_comment(trim(line.trimmed.substr(2)));

    bool has_children = false;
    if (const Line* next = m_lines.peek_nonblank()) {
        has_children = static_cast<std::int64_t>(next->lead) > indent && !starts_with(next->trimmed, "- ")
            && !starts_with(next->trimmed, "#") && !starts_with(next->trimmed, "//");
    }

    Array* items = list_array();
    if (!items)
        return;
    if (items->size() >= max_array_items)
        return note_cut(Cut::ArrayItems);
    if (items->empty())
        items->reserve(2);
    // Items are stored in place: when the array grows they move, and so would the open item
    // containers of this list lower on the stack.
    if (items->size() == items->capacity() && m_stack.size() - 1 > m_list->position)
        ++m_generation;
    if (has_children)
        add_item_object(*items, text, indent);
    else
        detail::read_scalar(items->emplace_back(), text);
}

// An item with lines below it: an object holding the item's own key line (or its text as
// "_value"), opened for those lines.
void Reader::add_item_object(Array& items, std::string_view text, std::int32_t indent)
{
    const std::size_t room = room_like(items.empty() ? nullptr : &items.back());
    Object& object = Build::object(items.emplace_back());
    object.reserve(room);
    if (parse_key_line(text, m_parts)) {
        Value& value = *Build::member(object, m_parts.key).first;
        if (m_parts.type_hint)
            value = cast_typed_value(m_parts.value, *m_parts.type_hint);
        else if (!m_parts.value.empty())
            detail::read_scalar(value, m_parts.value);
        else
            Build::object(value);
    } else {
        detail::read_scalar(*Build::member(object, "_value").first, text);
    }
    if (m_stack.size() < max_stack_entries) {
        // The entry resolves through the top container, which need not hold the list; when it
        // does, that leads to the object just made.
        StackEntry entry { indent, Segment::ListItem, m_list->key, items.size() - 1, nullptr, 0, m_lines.position() };
        const std::size_t top = m_stack.size() - 1;
        entry.resolved = top == m_list->position ? &object : walk(entry, resolve(top));
        entry.generation = m_generation;
        m_stack.push_back(entry);
    } else {
        note_cut(Cut::Depth);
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

void Reader::key_line(const Line& line, std::int32_t indent)
{
    KeyLine& parts = m_parts;
    if (!parse_key_line(line.trimmed, parts) || is_refused_key(parts.key))
        return;
    pop_deeper(indent);
    if (m_doc.active && m_keep_metadata)
        record_metadata(parts);

    const std::size_t top = m_stack.size() - 1;
    Object* container = resolve(top);
    if (parts.value == "|" || parts.value == "|+") {
        if (Value* slot = member(container, parts.key))
            Build::string(*slot, std::string_view());
        m_block = BlockState { parts.key, indent, top, parts.value.size() == 2 };
    } else if (parts.value.empty() && is_list_marker(parts)) {
        open_list(container, parts.key, top, indent);
    } else if (!parts.value.empty()) {
        store_value(container, parts);
    } else if (const Line* next = m_lines.peek_nonblank(); next && starts_with(next->trimmed, "- ")) {
        open_list(container, parts.key, top, indent);
    } else {
        open_section(container, parts.key, indent);
    }
}

void Reader::store_value(Object* container, const KeyLine& parts)
{
    if (parts.type_hint) {
        // Made even when it is dropped: a "random" annotation still takes its draw.
        Value typed = cast_typed_value(parts.value, *parts.type_hint);
        if (Value* slot = member(container, parts.key))
            *slot = std::move(typed);
    } else if (Value* slot = member(container, parts.key)) {
        detail::read_scalar(*slot, parts.value);
    }
}

// Stores [] under key and makes it the open list, replacing any list open before.
void Reader::open_list(Object* container, std::string_view key, std::size_t position, std::int32_t indent)
{
    Value* slot = member(container, key);
    Array* array = slot ? &Build::array(*slot) : nullptr;
    m_list = ListState { key, position, indent, array, m_generation };
}

// Stores {} under key and opens it for the deeper lines that follow.
void Reader::open_section(Object* container, std::string_view key, std::int32_t indent)
{
    const std::size_t room = container && !container->empty() ? room_like(&(std::as_const(*container).end() - 1)->second) : 0;
    Object* object = nullptr;
    if (Value* slot = member(container, key)) {
        object = &Build::object(*slot);
        object->reserve(room);
    }
    if (m_stack.size() < max_stack_entries)
        m_stack.push_back(StackEntry { indent, Segment::Key, key, 0, object, m_generation, m_lines.position() });
    else
        note_cut(Cut::Depth);
}

Object* Reader::walk(const StackEntry& entry, Object* parent) const
{
    if (!parent)
        return nullptr;
    Value* value = Build::find(*parent, entry.key);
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

// One non-blank line, in the order the format gives: directives, the "###" switch, comments,
// block lines, list items, the end of a list, key lines.
void Reader::read_line(const Line& line)
{
    const std::string_view trimmed = line.trimmed;
    const char first = trimmed[0];
    if ((first == '!' || first == '#') && directive(trimmed))
        return;
    if (first == '#' && trimmed == "###") {
        m_block_comment = !m_block_comment;
        return;
    }
    if (m_block_comment || first == '#' || starts_with(trimmed, "//"))
        return;
    const auto indent = static_cast<std::int32_t>(line.lead);
    if (m_block) {
        if (indent > m_block->indent)
            return add_block_line(line.raw, trimmed, indent);
        store_block();
    }
    if (starts_with(trimmed, "- ")) {
        if (m_list && indent > m_list->indent)
            list_item(line, indent);
        return;
    }
    if (m_list && indent <= m_list->indent)
        close_list(indent);
    key_line(line, indent);
}

ParsedDocument Reader::run()
{
    m_stack.push_back(StackEntry { -1, Segment::Root, {}, 0, &m_doc.root.as_object(), 0 });
    Line line;
    while (m_lines.next(line)) {
        if (!line.trimmed.empty())
            read_line(line);
    }
    if (m_block)
        store_block();
    if (m_lines.cut())
        note_cut(Cut::Lines);
    return std::move(m_doc);
}

} // namespace

ParsedDocument parse_document(std::string_view text, const ReadOptions& options, ReadReport* report)
{
    detail::ArenaScope arena;
    Reader reader(text, options, true);
    ParsedDocument document = reader.run();
    arena.seal(Build::root_block(document.root.as_object()));
    if (report)
        report->cut = reader.cut();
    return document;
}

ParsedDocument parse_document(std::string_view text) { return parse_document(text, ReadOptions {}); }

Object parse(std::string_view text, const ReadOptions& options, ReadReport* report)
{
    // Only the root is kept, so the metadata (whose size grows with the depth of long keys)
    // is not gathered at all.
    detail::ArenaScope arena;
    Reader reader(text, options, false);
    ParsedDocument document = reader.run();
    Object root = std::move(document.root.as_object());
    arena.seal(Build::root_block(root));
    if (report)
        report->cut = reader.cut();
    return root;
}

Object parse(std::string_view text) { return parse(text, ReadOptions {}); }

} // namespace velk
