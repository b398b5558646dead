// vendelo-cli velk [--document] FILE: reads a velk text and prints it as one line of JSON.
// Object keys are sorted, Ints print as integers and Floats always carry a point or an exponent,
// so the output is stable and tells the kinds apart.
#include "util/text.h"
#include "velk/velk.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vendelo::cli {

namespace {

// Quotes and escapes one JSON string. Bytes from 0x80 up are copied as they are, so UTF-8 text
// stays readable in the output.
void write_string(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (const char ch : text) {
        // Unsigned, because a negative char would pass the control character test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

// JSON has no NaN or infinity: null, and a number too large for a double.
void write_float(std::string& out, double number)
{
    out += text::float_text(number, { .exponent = true, .nan = "null", .infinity = "1e999" });
}

void write_scalar(std::string& out, const velk::Value& value)
{
    switch (value.kind()) {
    case velk::Kind::String: write_string(out, value.as_string()); break;
    case velk::Kind::Int: out += std::to_string(value.as_int()); break;
    case velk::Kind::Float: write_float(out, value.as_float()); break;
    case velk::Kind::Bool: out += value.as_bool() ? "true" : "false"; break;
    case velk::Kind::Null: out += "null"; break;
    // Arrays and objects do not get here, as write_value opens a frame for them instead.
    default: break;
    }
}

// Writes a tree with an explicit stack (no recursion).
void write_value(std::string& out, const velk::Value& root)
{
    // One container that is open but not yet closed; next is the index of the child to write.
    // Frames point into the tree, so it must stay alive and unchanged during the walk.
    struct Frame {
        const velk::Value* container;
        std::vector<const velk::Object::Entry*> members; // sorted, for objects
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    // Writes a scalar whole, or writes the opening bracket of a container and pushes a frame whose
    // children the loop below writes.
    auto open = [&](const velk::Value& value) {
        if (value.is_array()) {
            out.push_back('[');
            stack.push_back(Frame { &value, {}, 0 });
        } else if (value.is_object()) {
            out.push_back('{');
            Frame frame { &value, {}, 0 };
            for (const auto& entry : value.as_object())
                frame.members.push_back(&entry);
            // Sorts pointers rather than entries, so no value is copied and the tree keeps its own
            // order.
            std::sort(frame.members.begin(), frame.members.end(),
                [](const auto* a, const auto* b) { return a->first < b->first; });
            stack.push_back(std::move(frame));
        } else {
            write_scalar(out, value);
        }
    };
    open(root);
    // For [1,{"a":2}] the array is pushed and 1 is written whole; the object then pushes a second
    // frame, which writes "a":2 and closes with }, and the array's frame closes with ]. A scalar
    // root pushes nothing, so the loop does not run.
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const velk::Value* child = nullptr;
        if (frame.container->is_array()) {
            const auto& items = frame.container->as_array();
            if (frame.next < items.size())
                child = &items[frame.next];
        } else if (frame.next < frame.members.size()) {
            child = &frame.members[frame.next]->second;
        }
        // No child is left. An empty container comes here on its first turn and prints as [] or
        // {}.
        if (!child) {
            out.push_back(frame.container->is_array() ? ']' : '}');
            stack.pop_back();
            continue;
        }
        // next still counts the children already written, so the first one gets no comma.
        if (frame.next > 0)
            out.push_back(',');
        if (frame.container->is_object()) {
            write_string(out, frame.members[frame.next]->first);
            out.push_back(':');
        }
        // Must come before open: pushing a frame can move the stack's storage and leave this
        // reference dangling.
        ++frame.next;
        open(*child); // may invalidate frame
    }
}

// Writes the texts as a JSON array in their given order; an empty list gives [].
void write_texts(std::string& out, const std::vector<std::string>& texts)
{
    out.push_back('[');
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out.push_back(',');
        write_string(out, texts[i]);
    }
    out.push_back(']');
}

// Calls write only when there is a value and prints null otherwise, so the key written before it
// has a value either way.
template<typename T, typename Write>
void write_optional(std::string& out, const std::optional<T>& value, Write write)
{
    if (value)
        write(*value);
    else
        out += "null";
}

// The keys are literals, so their alphabetical order is kept by hand here and in the nested
// constraints object. A new key has to go in its sorted place, with its comma.
void write_meta(std::string& out, const velk::KeyMeta& meta)
{
    out += "{\"args\":";
    write_texts(out, meta.args);
    out += ",\"constraints\":";
    write_optional(out, meta.constraints, [&](const velk::Constraints& c) {
        auto number = [&](double v) { write_float(out, v); };
        auto text = [&](const std::string& v) { write_string(out, v); };
        out += "{\"enum\":";
        write_optional(out, c.enum_values, [&](const std::vector<std::string>& v) { write_texts(out, v); });
        out += ",\"max\":";
        write_optional(out, c.max, number);
        out += ",\"min\":";
        write_optional(out, c.min, number);
        out += ",\"pattern\":";
        write_optional(out, c.pattern, text);
        // These two are plain flags rather than optionals, so they print true or false and not
        // null.
        out += c.readonly ? ",\"readonly\":true" : ",\"readonly\":false";
        out += c.required ? ",\"required\":true" : ",\"required\":false";
        out += ",\"type\":";
        write_optional(out, c.type, text);
        out.push_back('}');
    });
    out += ",\"markers\":";
    write_texts(out, meta.markers);
    out += ",\"type_hint\":";
    write_optional(out, meta.type_hint, [&](const std::string& v) { write_string(out, v); });
    out.push_back('}');
}

// Gives pointers to the map's entries in key order, so the output does not depend on the map's own
// iteration order. The pointers refer into the map, which must outlive the result and not change
// meanwhile.
template<typename Map>
std::vector<typename Map::const_pointer> sorted_entries(const Map& map)
{
    std::vector<typename Map::const_pointer> entries;
    for (const auto& entry : map)
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto a, auto b) { return a->first < b->first; });
    return entries;
}

// Prints the whole parsed document as one object, its keys written out in alphabetical order from
// active to uses. As in write_meta, that order rests on the sequence of the statements.
void write_document(std::string& out, const velk::ParsedDocument& doc)
{
    // The name comes with its punctuation: the first call passes the opening brace, the later ones
    // a leading comma.
    auto flag = [&](const char* name, bool value) {
        out += name;
        out += value ? "true" : "false";
    };
    flag("{\"active\":", doc.active);
    out += ",\"includes\":[";
    for (std::size_t i = 0; i < doc.includes.size(); ++i) {
        // Entries after the first start with the comma; an empty list leaves just the brackets.
        out += i ? ",{\"alias\":" : "{\"alias\":";
        write_string(out, doc.includes[i].alias);
        out += ",\"path\":";
        write_string(out, doc.includes[i].path);
        out.push_back('}');
    }
    out.push_back(']');
    flag(",\"llm\":", doc.llm);
    flag(",\"lock\":", doc.lock);
    // Two levels of map: a path leads to its keys, and each key to its metadata, as in
    // {"PATH":{"KEY":{...}}}. Both levels are sorted, and each keeps its own flag for the comma.
    out += ",\"metadata\":{";
    bool first_path = true;
    for (const auto* path : sorted_entries(doc.metadata)) {
        if (!first_path)
            out.push_back(',');
        first_path = false;
        write_string(out, path->first);
        out += ":{";
        bool first_key = true;
        for (const auto* key : sorted_entries(path->second)) {
            if (!first_key)
                out.push_back(',');
            first_key = false;
            write_string(out, key->first);
            out.push_back(':');
            write_meta(out, key->second);
        }
        out.push_back('}');
    }
    out += "},\"root\":";
    // The same writer as without --document, so the tree looks alike in both forms.
    write_value(out, doc.root);
    flag(",\"schema\":", doc.schema);
    flag(",\"tool\":", doc.tool);
    out += ",\"uses\":[";
    for (std::size_t i = 0; i < doc.uses.size(); ++i) {
        out += i ? ",{\"alias\":" : "{\"alias\":";
        write_string(out, doc.uses[i].alias);
        out += ",\"name\":";
        write_string(out, doc.uses[i].name);
        out.push_back('}');
    }
    out += "]}";
}

} // namespace

// Returns 2 for wrong arguments, 1 when the file cannot be read and 0 once the JSON is written.
int run_velk(const std::vector<std::string>& args)
{
    bool document = false;
    std::string file;
    for (const auto& arg : args) {
        if (arg == "--document") {
            // Accepted before or after the file name, and repeating it changes nothing.
            document = true;
        } else if (file.empty() && (arg == "-" || arg.empty() || arg[0] != '-')) {
            // A lone "-" means stdin. Other arguments that begin with a dash are refused, and so
            // is a second file name.
            file = arg;
        } else {
            std::fputs("usage: vendelo-cli velk [--document] FILE\n", stderr);
            return 2;
        }
    }
    // Also reached when the file name given was an empty argument.
    if (file.empty()) {
        std::fputs("usage: vendelo-cli velk [--document] FILE\n", stderr);
        return 2;
    }
    std::string text;
    if (file == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        // Binary mode hands the parser the file's bytes without newline translation.
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "vendelo-cli velk: cannot read %s\n", file.c_str());
            return 1;
        }
        std::ostringstream buffer;
        // An empty file sets the fail bit on buffer, not on in, so it goes on as empty text
        // instead of being reported as unreadable.
        buffer << in.rdbuf();
        if (in.bad()) {
            std::fprintf(stderr, "vendelo-cli velk: cannot read %s\n", file.c_str());
            return 1;
        }
        text = std::move(buffer).str();
    }
    // The output is built in full before the single write below, so nothing reaches stdout until
    // the whole text has been parsed and converted.
    std::string out;
    if (document) {
        write_document(out, velk::parse_document(text));
    } else {
        // Wrapped in a Value because write_value takes any node, not just an object.
        velk::Value root(velk::parse(text));
        write_value(out, root);
    }
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace vendelo::cli
