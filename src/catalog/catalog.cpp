/*
 * Chooses the catalog text and turns it into a flat list of entries. Loading first picks the
 * custom file or the built-in text as a whole, then parses it section by section, checking each
 * entry on its own. An entry that fails a check is dropped without affecting its neighbours. No
 * state is kept between calls, so a changed custom file shows on the next load.
 */
#include "catalog/catalog.h"

#include "catalog/builtin_catalog.h"
#include "catalog/unicode.h"
#include "platform/file_query.h"
#include "util/text.h"

#include <velk/velk.h>


namespace vendelo::catalog {

namespace fs = std::filesystem;

std::optional<TitleType> title_type_from_text(std::string_view text)
{
    std::string upper = text::to_upper(text);
    if (upper == "GAME")
        return TitleType::Game;
    if (upper == "APP")
        return TitleType::App;
    return std::nullopt;
}

// The reverse of title_type_from_text. Whatever is not Game reads as "APP", so a new TitleType
// value needs its own case here.
const char* title_type_text(TitleType type) { return type == TitleType::Game ? "GAME" : "APP"; }

std::vector<std::string> read_string_list(const velk::Value* value)
{
    std::vector<std::string> out;
    if (!value)
        return out;
    const velk::Array* items = value->if_array();
    if (!items)
        return out;
    // Items that are not strings are passed over and the rest close up: "a.exe", 5, "b.exe" gives
    // two names.
    for (const auto& item : *items) {
        if (auto s = item.if_string())
            out.emplace_back(*s);
    }
    return out;
}

namespace {

// The tree is only read (a tree left as read is freed at once).
std::optional<CatalogEntry> read_entry(std::string_view id, const velk::Value& value)
{
    const velk::Object* fields = value.if_object();
    if (!fields || fields->empty())
        return std::nullopt;
    const velk::Value* name = fields->find("name");
    const velk::Value* type = fields->find("type");
    const velk::Value* gradient = fields->find("gradient");
    // Presence and kind are both checked before the as_ calls below, which rely on it.
    if (!name || !name->is_string() || !type || !type->is_string() || !gradient || !gradient->is_array())
        return std::nullopt;
    auto title_type = title_type_from_text(type->as_string());
    if (!title_type)
        return std::nullopt;
    const velk::Array& colours = gradient->as_array();
    // The order is bottom, then top. Colours after the second are ignored, and the text of a
    // colour is not checked.
    if (colours.size() < 2 || !colours[0].is_string() || !colours[1].is_string())
        return std::nullopt;
    // The entry owns its strings, so it stays valid after the parsed tree is gone.
    CatalogEntry entry;
    entry.id = id;
    entry.name = name->as_string();
    entry.type = *title_type;
    entry.gradient_bottom = colours[0].as_string();
    entry.gradient_top = colours[1].as_string();
    // Both lists are optional: a missing one, or a value that is not a list, leaves an empty
    // vector and the entry still counts.
    entry.exe = read_string_list(fields->find("exe"));
    entry.paths = read_string_list(fields->find("paths"));
    return entry;
}

} // namespace

Catalog parse_catalog(std::string_view text)
{
    Catalog out;
    // The section pointers and entry references below point into this tree, so it has to live
    // until the loop ends.
    const velk::Object root = velk::parse(text);
    // This fixed order puts games first even when the text lists apps first. Positions and
    // first-entry-wins matching depend on it.
    for (const char* section : { "games", "apps" }) {
        const velk::Value* value = root.find(section);
        if (!value || !value->is_object())
            continue;
        for (const auto& [id, entry_value] : value->as_object()) {
            if (auto entry = read_entry(id, entry_value))
                out.push_back(std::move(*entry));
        }
    }
    return out;
}

namespace {

// Nothing but white space; unlike trimming, stops at the first other character, so a
// large file costs one look at its start.
bool is_blank_text(std::string_view text)
{
    // The loop has no step of its own: next_code_point moves i forward. Empty text never enters it
    // and counts as blank.
    for (std::size_t i = 0; i < text.size();) {
        if (!text::is_white_space(text::next_code_point(text, i)))
            return false;
    }
    return true;
}

} // namespace

std::string catalog_text(const std::optional<fs::path>& custom_dir)
{
    if (custom_dir) {
        auto text = platform::read_whole_file((*custom_dir / "catalog.velk").string());
        // UTF-8 validity is tested before is_blank_text decodes the text. A file that passes
        // replaces the built-in catalog completely, with no merging, so one that has text but no
        // valid entry gives an empty catalog.
        if (text && text::is_valid_utf8(*text) && !is_blank_text(*text))
            return std::move(*text);
    }
    return std::string(builtin_catalog_text());
}

Catalog load_catalog(const std::optional<fs::path>& custom_dir)
{
    return parse_catalog(catalog_text(custom_dir));
}

} // namespace vendelo::catalog
