/*
 * Converts the library between its velk text and the structs in memory. Reading goes through
 * parse_library_data, which fills the settings field by field and hands each item block to
 * read_item; what cannot be used falls back to a default or is left out, and the first such loss
 * is noted in a shared Damage. Writing goes through library_text_of, which builds the whole text
 * in one string and gives an error instead of a partial text when a value, an id or the total size
 * cannot be stored. Keys, defaults and omitted fields must match on both sides, or a save followed
 * by a load changes the data.
 */
#include "library/library_codec.h"

#include "library/velk_writer.h"
#include "util/text.h"

#include <velk/velk.h>

#include <algorithm>
#include <unordered_set>

namespace vendelo::library {

namespace {

// Notes the first thing the reader had to pass over: a field of the wrong kind, an
// entry that is not an item, a file that ends mid-line. Saving over such a file
// would lose what was passed over.
class Damage {
public:
    // Null switches noting off. Otherwise the string belongs to the caller and must outlive this
    // object.
    explicit Damage(std::string* out) : m_out(out) {}
    // Whether anything is noted at all; the plain reader skips building descriptions.
    bool active() const { return m_out != nullptr; }
    // Only an empty string is filled, so the earliest note wins and the order of the checks
    // decides which damage is reported.
    void note(std::string what) const
    {
        if (m_out && m_out->empty())
            *m_out = std::move(what);
    }
    // A key that is there with a value the reader does not take.
    void wrong_kind(const velk::Object& object, std::string_view key, bool (velk::Value::*right)() const, std::string_view where) const
    {
        if (!m_out)
            return;
        // An absent key is no damage, since older or shorter blocks rely on defaults; only a value
        // that is there but fails the given kind test counts.
        if (const velk::Value* v = object.find(key); v && !(v->*right)())
            note(std::string(where) + " has a bad " + std::string(key));
    }

private:
    std::string* m_out;
};

// An absent key and a value of another kind both give nullopt; telling them apart is left to
// wrong_kind.
std::optional<std::string_view> text_of(const velk::Object& object, std::string_view key)
{
    const velk::Value* v = object.find(key);
    return v ? v->if_string() : std::nullopt;
}

// Copies the text, so the result does not depend on the parsed tree staying alive.
std::optional<std::string> optional_text(const velk::Object& object, std::string_view key)
{
    if (auto s = text_of(object, key))
        return std::string(*s);
    return std::nullopt;
}

std::optional<ImageTransform> read_transform(const velk::Value* value, const Damage& damage, std::string_view where)
{
    // No block at all is normal and not noted, unlike a value of the wrong kind below.
    if (!value)
        return std::nullopt;
    const velk::Object* o = value->if_object();
    if (!o) {
        damage.note(std::string(where) + " is not a block");
        return std::nullopt;
    }
    // Each number falls back on its own: a block with scale 2, x "wide" and no y gives {2, 0, 0},
    // and only x is noted as bad.
    auto number = [&](std::string_view key, double fallback) {
        const velk::Value* v = o->find(key);
        // The writer's words for numbers that are not finite read as texts; nothing is lost.
        const auto word = v ? v->if_string() : std::nullopt;
        if (!word || (*word != "NaN" && *word != "inf" && *word != "-inf"))
            damage.wrong_kind(*o, key, &velk::Value::is_number, where);
        return v ? v->if_number().value_or(fallback) : fallback;
    };
    return ImageTransform { number("scale", 1), number("x", 0), number("y", 0) };
}

std::optional<Item> read_item(std::string_view key, const velk::Value& value, const Damage& damage)
{
    // Built only when notes are wanted, so a plain read does not pay for a description of each
    // item.
    const std::string where = damage.active() ? "item \"" + text::to_valid_utf8(key) + "\"" : std::string();
    const velk::Object* o = value.if_object();
    // An empty block is treated like a value that is no block, as it can hold none of the required
    // fields.
    if (!o || o->empty()) {
        damage.note(where + " is not an item block");
        return std::nullopt;
    }
    const auto name = text_of(*o, "name");
    const auto type = text_of(*o, "type");
    const velk::Value* gradient = o->find("gradient");
    const auto install_path = text_of(*o, "install_path");
    auto title_type = type ? catalog::title_type_from_text(*type) : std::nullopt;
    const velk::Array* colours = gradient ? gradient->if_array() : nullptr;
    // The size test must come before the indexing. Entries after the second are ignored.
    bool colours_ok = colours && colours->size() >= 2 && (*colours)[0].is_string() && (*colours)[1].is_string();
    // These four fields have no default, so lacking one drops the whole item. The note names the
    // first one missing, in the order name, type, gradient, install_path.
    if (!name || !title_type || !colours_ok || !install_path) {
        damage.note(where + " lacks a readable " + (!name ? "name" : !title_type ? "type"
                            : !colours_ok                                        ? "gradient"
                                                                                 : "install_path"));
        return std::nullopt;
    }

    // From here on a bad value costs only its own field: it is noted, and the item is still
    // returned with that field's default.
    for (const char* k : { "source", "icon_path", "logo_path", "object_path", "sound_path", "version" })
        damage.wrong_kind(*o, k, &velk::Value::is_string, where);
    for (const char* k : { "hidden", "auto_update" })
        damage.wrong_kind(*o, k, &velk::Value::is_bool, where);
    for (const char* k : { "added_at", "last_launched" })
        damage.wrong_kind(*o, k, &velk::Value::is_int, where);

    Item item;
    item.id = key;
    item.name = *name;
    item.type = item_type_of(*title_type);
    item.gradient = { std::string((*colours)[0].as_string()), std::string((*colours)[1].as_string()) };
    item.install_path = *install_path;
    const velk::Value* added_at = o->find("added_at");
    // An item without a usable time counts as added now, which puts it after items with past times
    // once the list is sorted.
    item.added_at = added_at && added_at->is_int() ? added_at->as_int() : now_ms();
    item.source = optional_text(*o, "source").value_or("");
    const velk::Value* hidden = o->find("hidden");
    item.hidden = hidden ? hidden->if_bool().value_or(false) : false;
    item.icon_path = optional_text(*o, "icon_path");
    item.logo_path = optional_text(*o, "logo_path");
    item.object_path = optional_text(*o, "object_path");
    item.sound_path = optional_text(*o, "sound_path");
    // The key is added to the description only when the block exists and notes are wanted;
    // read_transform uses it for nothing else.
    auto transform = [&](std::string_view key) {
        const velk::Value* v = o->find(key);
        return read_transform(v, damage, v && damage.active() ? where + " " + std::string(key) : std::string());
    };
    item.logo_transform = transform("logo_transform");
    item.object_transform = transform("object_transform");
    item.icon_transform = transform("icon_transform");
    if (const velk::Value* v = o->find("last_launched"); v && v->is_int())
        item.last_launched = v->as_int();
    const velk::Value* auto_update = o->find("auto_update");
    // Absent or bad means true here, whereas hidden above falls back to false.
    item.auto_update = auto_update ? auto_update->if_bool().value_or(true) : true;
    item.version = optional_text(*o, "version").value_or("");
    item.installed = true;
    return item;
}

// Appends to a string owned by the caller, which must outlive it. Each call ends its output with
// the line break that parse_library_data expects at the end of a complete file.
class TextBuilder {
public:
    explicit TextBuilder(std::string& out) : m_out(out) {}

    // Writes the text unchecked, so it suits fixed words, numbers and ids that have already passed
    // velk_key_storable; free text goes through value.
    void line(std::string_view text)
    {
        m_out += text;
        m_out += '\n';
    }

    // "<indent><key>" + the chosen form; false when the text cannot be written.
    bool value(std::string_view indent, std::string_view key, std::string_view text, std::string_view block_indent)
    {
        // Asked for before anything is appended, so a refusal leaves the output as it was. Nothing
        // is put between key and form below: the form has to bring its own separator.
        auto form = velk_value_text(text, block_indent);
        if (!form)
            return false;
        m_out += indent;
        m_out += key;
        m_out += *form;
        m_out += '\n';
        return true;
    }

private:
    std::string& m_out;
};

// What a limit leaving part of the text out means here: bytes and lines are the
// library file's own bound; the rest the writer never passes.
std::string cut_damage(velk::Cut cut)
{
    if (cut == velk::Cut::InputBytes || cut == velk::Cut::Lines)
        return "it is larger than a library file may be";
    return "part of it lies past the reader's limits";
}

std::string size_text(std::size_t bytes)
{
    constexpr std::size_t gib = std::size_t(1) << 30;
    // Whole multiples are shortened: 2147483648 becomes "2 GiB", while 1610612736 stays
    // "1610612736 bytes".
    return bytes % gib == 0 ? std::to_string(bytes / gib) + " GiB" : std::to_string(bytes) + " bytes";
}

Error refused_item_value(const Item& item, std::string_view key)
{
    return Error("cannot save the library: the " + std::string(key) + " of item \"" + text::to_valid_utf8(item.id) + "\" cannot be stored");
}

} // namespace

// Every title type other than Game becomes App.
ItemType item_type_of(catalog::TitleType t) { return t == catalog::TitleType::Game ? ItemType::Game : ItemType::App; }

// Null and any value that is not a block give nullopt; a block always gives a transform, with
// defaults for numbers it lacks.
std::optional<ImageTransform> transform_from_velk(const velk::Value* value)
{
    return value && value->is_object() ? read_transform(value, Damage(nullptr), {}) : std::nullopt;
}

std::optional<Item> item_from_velk(const std::string& key, const velk::Value& value)
{
    return read_item(key, value, Damage(nullptr));
}

// Never fails outright: the result holds whatever could be read, on top of the defaults. A caller
// that means to save over the file has to look at damage_out, where the loss is described. All
// readable items go to items; unlisted is left empty.
LibraryData parse_library_data(std::string_view text, std::string* damage_out, std::size_t max_bytes, bool* settings_read)
{
    LibraryData out;
    Damage damage(damage_out);
    // Cleared first, so the early return and a missing settings block both leave it false.
    if (settings_read)
        *settings_read = false;
    // A line takes at least its line break, so the line limit never cuts first.
    velk::ReadOptions options;
    options.max_input_bytes = max_bytes;
    options.max_lines = max_bytes;
    velk::ReadReport report;
    const velk::Object root = velk::parse(text, options, &report);
    // What a limit left out would be lost by the next save; and it may have left out
    // whole items, from a text that otherwise looks complete.
    if (report.cut != velk::Cut::None)
        damage.note(cut_damage(report.cut));
    // Every line the writer makes ends with a line break: a file without one was cut.
    if (!text.empty() && text.back() != '\n')
        damage.note("it ends in the middle of a line");
    // Tested before the return for an empty root, so that an empty file is noted as damaged too
    // and not taken for an empty library.
    if (!root.contains("items"))
        damage.note("it has no items section");
    if (root.empty())
        return out;
    if (const velk::Value* settings = root.find("settings"); settings && settings->is_object()) {
        const velk::Object& s = settings->as_object();
        // Noted apart, so that damage found before the settings does not hide theirs.
        std::string settings_damage;
        // Active when either result is wanted, because settings_read depends on whether anything
        // was noted here.
        const Damage in_settings(damage_out || settings_read ? &settings_damage : nullptr);
        // An absent or bad value leaves the field as it is, which keeps the default from Settings.
        auto take_text = [&](std::string_view key, std::string& field) {
            in_settings.wrong_kind(s, key, &velk::Value::is_string, "the settings");
            if (const auto v = text_of(s, key))
                field = *v;
        };
        auto take_bool = [&](std::string_view key, bool& field) {
            in_settings.wrong_kind(s, key, &velk::Value::is_bool, "the settings");
            if (const velk::Value* v = s.find(key); v && v->is_bool())
                field = v->as_bool();
        };
        take_text("language", out.settings.language);
        take_text("default_collection", out.settings.default_collection);
        take_text("installer_theme", out.settings.installer_theme);
        take_text("theme", out.settings.theme);
        take_bool("auto_detect", out.settings.auto_detect);
        take_bool("auto_install_updates", out.settings.auto_install_updates);
        in_settings.wrong_kind(s, "settings_version", &velk::Value::is_int, "the settings");
        if (const velk::Value* v = s.find("settings_version"); v && v->is_int())
            out.settings.settings_version = v->as_int();
        // A stored version of 0 or below overrides the flag just read: version 0 with
        // auto_install_updates false loads as version 1 with true. The flag must therefore be read
        // first. A file without a version keeps the default 1, and with it its own flag.
        if (out.settings.settings_version <= 0) {
            out.settings.auto_install_updates = true;
            out.settings.settings_version = 1;
        }
        // settings_read turns true only for a block without a single bad field; damage elsewhere
        // in the file does not affect it.
        if (!settings_damage.empty())
            damage.note(std::move(settings_damage));
        else if (settings_read)
            *settings_read = true;
    } else if (settings) {
        damage.note("the settings are not a block");
    }
    if (const velk::Value* items = root.find("items"); items && items->is_object()) {
        out.items.reserve(items->as_object().size());
        for (const auto& [key, value] : items->as_object()) {
            // An unreadable item is skipped and the rest are still read, so the list can be
            // shorter than the block.
            if (auto item = read_item(key, value, damage))
                out.items.push_back(std::move(*item));
        }
        sort_by_added_at(out.items);
    } else if (items) {
        damage.note("the items are not a block");
    }
    return out;
}

// Passes pointers into items, which are used only during the call.
Result<std::string> library_text(const Settings& settings, const std::vector<Item>& items, std::size_t max_bytes)
{
    std::vector<const Item*> all;
    all.reserve(items.size());
    for (const auto& item : items)
        all.push_back(&item);
    return library_text_of(settings, all, max_bytes);
}

// Items are written in the order given. Any refusal returns at once with an error, so a caller
// never receives half a library.
Result<std::string> library_text_of(const Settings& settings, const std::vector<const Item*>& items, std::size_t max_bytes)
{
    std::string out;
    // A rough guess per item to save reallocations; the text may grow beyond it.
    out.reserve(256 + items.size() * 320);
    TextBuilder b(out);
    b.line("# Vendelo \xE2\x80\x94 local overrides (user changes + custom items).");
    b.line("# Catalog defaults come from the bucket; only diffs live here.");
    b.line("");
    b.line("settings");
    // Settings sit two spaces deep and the continuation of a long value four; item fields below
    // use four and six.
    auto setting = [&](std::string_view key, std::string_view value) -> Status {
        if (!b.value("  ", key, value, "    "))
            return Error("cannot save the library: the setting " + std::string(key) + " cannot be stored");
        return {};
    };
    auto flag = [](bool v) { return v ? "true" : "false"; };
    TRY_STATUS(setting("language", settings.language));
    b.line(std::string("  auto_detect ") + flag(settings.auto_detect));
    TRY_STATUS(setting("default_collection", settings.default_collection));
    TRY_STATUS(setting("installer_theme", settings.installer_theme));
    TRY_STATUS(setting("theme", settings.theme));
    b.line(std::string("  auto_install_updates ") + flag(settings.auto_install_updates));
    b.line("  settings_version " + std::to_string(settings.settings_version));
    b.line("");
    out += "items\n";

    // The views point into the items' own ids, so the items must stay unchanged while the set is
    // in use.
    std::unordered_set<std::string_view> written_ids;
    written_ids.reserve(items.size());
    for (const Item* each : items) {
        const Item& item = *each;
        // Two blocks under one key would read back as one item: the other would be lost.
        if (!written_ids.insert(item.id).second)
            return Error("cannot save the library: two items have the id \"" + text::to_valid_utf8(item.id) + "\"");
        // Has to come before the id is written, as line puts it out raw as the block's key.
        if (!velk_key_storable(item.id))
            return Error("cannot save the library: the item id \"" + text::to_valid_utf8(item.id) + "\" cannot be stored");
        auto text = [&](std::string_view key, std::string_view value) -> Status {
            if (!b.value("    ", key, value, "      "))
                return refused_item_value(item, key);
            return {};
        };
        b.line("  " + item.id);
        TRY_STATUS(text("name", item.name));
        b.line(std::string("    type ") + item_type_text(item.type));
        b.line("    gradient");
        // Keeps the order bottom, top, which read_item takes back by position.
        for (size_t i = 0; i < 2; ++i) {
            auto colour = velk_list_item_text(item.gradient[i]);
            if (!colour)
                return refused_item_value(item, "gradient");
            b.line("      - " + *colour);
        }
        TRY_STATUS(text("install_path", item.install_path));
        // An empty source is left out, and so is an empty version below; read_item turns the
        // missing key back into "".
        if (!item.source.empty())
            TRY_STATUS(text("source", item.source));
        b.line("    added_at " + std::to_string(item.added_at));
        b.line(std::string("    hidden ") + flag(item.hidden));
        b.line(std::string("    auto_update ") + flag(item.auto_update));
        if (!item.version.empty())
            TRY_STATUS(text("version", item.version));
        if (item.icon_path)
            TRY_STATUS(text("icon_path", *item.icon_path));
        if (item.logo_path)
            TRY_STATUS(text("logo_path", *item.logo_path));
        if (item.object_path)
            TRY_STATUS(text("object_path", *item.object_path));
        if (item.sound_path)
            TRY_STATUS(text("sound_path", *item.sound_path));
        // Returns nothing because numbers are not refused. All three are written even when they
        // equal the defaults, so the block is never empty.
        auto transform = [&](std::string_view key, const std::optional<ImageTransform>& t) {
            if (!t)
                return;
            b.line("    " + std::string(key));
            b.line("      scale " + velk_number_text(t->scale));
            b.line("      x " + velk_number_text(t->x));
            b.line("      y " + velk_number_text(t->y));
        };
        transform("logo_transform", item.logo_transform);
        transform("object_transform", item.object_transform);
        transform("icon_transform", item.icon_transform);
        if (item.last_launched)
            b.line("    last_launched " + std::to_string(*item.last_launched));
        b.line("");
    }
    // Past the bound, the next read would cut the text and lose its tail.
    if (out.size() > max_bytes)
        return Error("cannot save the library: it would be larger than " + size_text(max_bytes));
    return out;
}

} // namespace vendelo::library
