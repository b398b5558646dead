/*
 * Generates benchmark texts by appending numbered chunks up to a byte limit, and turns such a text
 * into JSON by reading it with the velk parser and copying the tree node by node. Nothing is
 * random, so the same size gives the same text in each run.
 */
#include "inputs.h"

#include "velk/velk.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace bench {

namespace {

// Appends chunks until the next one would pass the size, so the text stays whole lines.
template<typename Chunk>
std::string fill(std::size_t bytes, const char* head, Chunk chunk)
{
    std::string text = head;
    std::string piece;
    // The chunk function must append something each time, or the size never grows and the loop
    // does not end. If even the first chunk is too long, only the head is returned.
    for (std::size_t i = 0;; ++i) {
        piece.clear();
        chunk(i, piece);
        if (text.size() + piece.size() > bytes)
            break;
        text += piece;
    }
    return text;
}

} // namespace

std::string catalog_text(std::size_t bytes)
{
    char buffer[1024];
    return fill(bytes, "", [&](std::size_t i, std::string& out) {
        // Games first, then apps, as the catalog has them; the section line starts each half.
        if (i == 0)
            out += "games\n";
        // The masks keep 24 bits, so each colour has exactly six hex digits: title 1 gets "3779b1"
        // and "009e37". Every third title, from 0 on, is an APP. Four backslashes in this literal
        // are two in the text.
        std::snprintf(buffer, sizeof buffer,
            "  title_%06zu\n"
            "    name \"Title Number %06zu\"\n"
            "    type %s\n"
            "    gradient\n"
            "      - \"#%06zx\"\n"
            "      - \"#%06zx\"\n"
            "    exe\n"
            "      - \"title%06zu.exe\"\n"
            "      - \"launcher.exe\"\n"
            "    paths\n"
            "      - \"{PROGRAMFILES}\\\\Studio %zu\\\\Title %06zu\"\n"
            "      - \"{STEAM}\\\\steamapps\\\\common\\\\Title %06zu\"\n"
            "    size_mb %zu\n"
            "    rating 4.%zu\n",
            i, i, i % 3 ? "GAME" : "APP", (i * 2654435761u) & 0xFFFFFF, (i * 40503u) & 0xFFFFFF, i, i % 97, i, i,
            100 + i % 5000, i % 10);
        out += buffer;
    });
}

std::string lists_and_blocks_text(std::size_t bytes)
{
    char buffer[512];
    return fill(bytes, "", [&](std::size_t i, std::string& out) {
        std::snprintf(buffer, sizeof buffer, "chunk_%06zu\n  values\n", i);
        out += buffer;
        for (int k = 0; k < 16; ++k) {
            // Cycles through integer, float and string, so the list mixes scalar types: 0, 1.5,
            // "word 2 here", 3 and so on.
            std::snprintf(buffer, sizeof buffer, k % 3 == 0 ? "    - %d\n" : k % 3 == 1 ? "    - %d.5\n"
                                                                                        : "    - word %d here\n",
                k);
            out += buffer;
        }
        out += "  entries\n";
        for (int k = 0; k < 6; ++k) {
            std::snprintf(buffer, sizeof buffer, "    - id e%zu_%d\n      weight %d\n      label \"entry %d\"\n", i, k, k, k);
            out += buffer;
        }
        // The blocks hold a "//", an empty line and deeper indentation, all of which look like
        // syntax elsewhere but are plain text here.
        std::snprintf(buffer, sizeof buffer,
            "  notes |\n"
            "    First line of the notes for chunk %zu, with some words.\n"
            "    Second line // not a comment inside a block\n"
            "\n"
            "    Third line after a blank one.\n"
            "  script |+\n"
            "    if ready\n"
            "      run step %zu\n"
            "        and wait\n"
            "    done\n",
            i, i);
        out += buffer;
    });
}

namespace {

// Calls itself for the items of arrays and objects, so its stack depth follows the nesting of the
// text.
nlohmann::json to_json(const velk::Value& v)
{
    switch (v.kind()) {
    case velk::Kind::String: return v.as_string();
    case velk::Kind::Int: return v.as_int();
    case velk::Kind::Float: return v.as_float();
    case velk::Kind::Bool: return v.as_bool();
    case velk::Kind::Null: return nullptr;
    case velk::Kind::Array: {
        // Made as an array explicitly: a default json value is null, so an empty list would
        // otherwise come out as null and not []. The object case does the same for {}.
        nlohmann::json items = nlohmann::json::array();
        for (const auto& item : v.as_array())
            items.push_back(to_json(item));
        return items;
    }
    case velk::Kind::Object: {
        nlohmann::json members = nlohmann::json::object();
        for (const auto& [key, item] : v.as_object())
            members[key] = to_json(item);
        return members;
    }
    }
    // Reached only by a kind that no case above names.
    return nullptr;
}

} // namespace

std::string as_json(const std::string& velk_text)
{
    return to_json(velk::Value(velk::parse(velk_text))).dump();
}

} // namespace bench
