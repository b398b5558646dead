#include "library/library_file.h"

#include "catalog/unicode.h"
#include "library/velk_writer.h"
#include "platform/atomic_file.h"

#include <velk/velk.h>

#include <algorithm>
#include <unordered_set>

namespace vendelo::library {

namespace fs = std::filesystem;

namespace {

ItemType to_item_type(catalog::TitleType t) { return t == catalog::TitleType::Game ? ItemType::Game : ItemType::App; }

const std::string* text_of(const velk::Object& object, std::string_view key)
{
    const velk::Value* v = object.find(key);
    return v ? v->if_string() : nullptr;
}

std::optional<std::string> optional_text(const velk::Object& object, std::string_view key)
{
    if (const std::string* s = text_of(object, key))
        return *s;
    return std::nullopt;
}

class TextBuilder {
public:
    explicit TextBuilder(std::string& out) : m_out(out) {}

    void line(std::string_view text)
    {
        m_out += text;
        m_out += '\n';
    }

    // "<indent><key>" + the chosen form; false when the text cannot be written.
    bool value(std::string_view indent, std::string_view key, std::string_view text, std::string_view block_indent)
    {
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

Error refused_item_value(const Item& item, std::string_view key)
{
    return Error("cannot save the library: the " + std::string(key) + " of item \"" + text::to_valid_utf8(item.id) + "\" cannot be stored");
}

} // namespace

CatalogIndex index_catalog_by_id(const catalog::Catalog& catalog)
{
    CatalogIndex index;
    for (const auto& entry : catalog)
        index[entry.id] = CatalogIndexEntry { entry.name, to_item_type(entry.type), { entry.gradient_bottom, entry.gradient_top } };
    return index;
}

bool item_needs_saving(const CatalogIndex& index, const Item& item)
{
    if (index.empty())
        return true;
    auto it = index.find(item.id);
    if (it == index.end())
        return true;
    if (item.source != "catalog" || item.hidden || item.last_launched)
        return true;
    if (item.icon_path || item.logo_path || item.object_path)
        return true;
    if (item.logo_transform || item.object_transform || item.icon_transform)
        return true;
    const auto& entry = it->second;
    return item.name != entry.name || item.type != entry.type || item.gradient[0] != entry.gradient[0]
        || item.gradient[1] != entry.gradient[1];
}

std::optional<ImageTransform> transform_from_velk(const velk::Value* value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    const velk::Object& o = value->as_object();
    auto number = [&](std::string_view key, double fallback) {
        const velk::Value* v = o.find(key);
        return v ? v->if_number().value_or(fallback) : fallback;
    };
    return ImageTransform { number("scale", 1), number("x", 0), number("y", 0) };
}

std::optional<Item> item_from_velk(const std::string& key, const velk::Value& value)
{
    const velk::Object* o = value.if_object();
    if (!o || o->empty())
        return std::nullopt;
    const std::string* name = text_of(*o, "name");
    const std::string* type = text_of(*o, "type");
    const velk::Value* gradient = o->find("gradient");
    const std::string* install_path = text_of(*o, "install_path");
    if (!name || !type || !gradient || !install_path)
        return std::nullopt;
    auto title_type = catalog::title_type_from_text(*type);
    if (!title_type)
        return std::nullopt;
    const velk::Array* colours = gradient->if_array();
    if (!colours || colours->size() < 2 || !(*colours)[0].is_string() || !(*colours)[1].is_string())
        return std::nullopt;

    Item item;
    item.id = key;
    item.name = *name;
    item.type = to_item_type(*title_type);
    item.gradient = { (*colours)[0].as_string(), (*colours)[1].as_string() };
    item.install_path = *install_path;
    const velk::Value* added_at = o->find("added_at");
    item.added_at = added_at && added_at->is_int() ? added_at->as_int() : now_ms();
    item.source = optional_text(*o, "source").value_or("");
    const velk::Value* hidden = o->find("hidden");
    item.hidden = hidden ? hidden->if_bool().value_or(false) : false;
    item.icon_path = optional_text(*o, "icon_path");
    item.logo_path = optional_text(*o, "logo_path");
    item.object_path = optional_text(*o, "object_path");
    item.sound_path = optional_text(*o, "sound_path");
    item.logo_transform = transform_from_velk(o->find("logo_transform"));
    item.object_transform = transform_from_velk(o->find("object_transform"));
    item.icon_transform = transform_from_velk(o->find("icon_transform"));
    if (const velk::Value* v = o->find("last_launched"); v && v->is_int())
        item.last_launched = v->as_int();
    const velk::Value* auto_update = o->find("auto_update");
    item.auto_update = auto_update ? auto_update->if_bool().value_or(true) : true;
    item.version = optional_text(*o, "version").value_or("");
    item.installed = true;
    return item;
}

LibraryData parse_library_data(std::string_view text)
{
    LibraryData out;
    velk::Object root = velk::parse(text);
    if (root.empty())
        return out;
    if (const velk::Value* settings = root.find("settings"); settings && settings->is_object()) {
        const velk::Object& s = settings->as_object();
        auto take_text = [&](std::string_view key, std::string& field) {
            if (const std::string* v = text_of(s, key))
                field = *v;
        };
        auto take_bool = [&](std::string_view key, bool& field) {
            if (const velk::Value* v = s.find(key); v && v->is_bool())
                field = v->as_bool();
        };
        take_text("language", out.settings.language);
        take_text("default_collection", out.settings.default_collection);
        take_text("installer_theme", out.settings.installer_theme);
        take_text("theme", out.settings.theme);
        take_bool("auto_detect", out.settings.auto_detect);
        take_bool("auto_install_updates", out.settings.auto_install_updates);
        if (const velk::Value* v = s.find("settings_version"); v && v->is_int())
            out.settings.settings_version = v->as_int();
        if (out.settings.settings_version <= 0) {
            out.settings.auto_install_updates = true;
            out.settings.settings_version = 1;
        }
    }
    if (const velk::Value* items = root.find("items"); items && items->is_object()) {
        out.items.reserve(items->as_object().size());
        for (const auto& [key, value] : items->as_object()) {
            if (auto item = item_from_velk(key, value))
                out.items.push_back(std::move(*item));
        }
        std::stable_sort(out.items.begin(), out.items.end(), [](const Item& a, const Item& b) { return a.added_at < b.added_at; });
    }
    return out;
}

Result<std::string> library_text(const Settings& settings, const std::vector<Item>& items)
{
    std::string out;
    out.reserve(256 + items.size() * 320);
    TextBuilder b(out);
    b.line("# Vendelo \xE2\x80\x94 local overrides (user changes + custom items).");
    b.line("# Catalog defaults come from the bucket; only diffs live here.");
    b.line("");
    b.line("settings");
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

    std::unordered_set<std::string_view> written_ids;
    for (const auto& item : items) {
        // Two blocks under one key would read back as one item: the other would be lost.
        if (!written_ids.insert(item.id).second)
            return Error("cannot save the library: two items have the id \"" + text::to_valid_utf8(item.id) + "\"");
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
        for (size_t i = 0; i < 2; ++i) {
            auto colour = velk_list_item_text(item.gradient[i]);
            if (!colour)
                return refused_item_value(item, "gradient");
            b.line("      - " + *colour);
        }
        TRY_STATUS(text("install_path", item.install_path));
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
    return out;
}

Status ensure_asset_dirs(const fs::path& custom_dir)
{
    for (const char* sub : { "apps", "games" }) {
        std::error_code ec;
        fs::create_directories(custom_dir / sub, ec);
        if (ec)
            return Error(ec.message());
    }
    return {};
}

Status save_library(const Result<fs::path>& custom_dir, const LibraryData& library, const catalog::Catalog* catalog)
{
    if (!custom_dir.ok())
        return custom_dir.error();
    TRY_STATUS(ensure_asset_dirs(custom_dir.value()));
    catalog::Catalog loaded;
    if (!catalog) {
        loaded = catalog::load_catalog(custom_dir.value());
        catalog = &loaded;
    }
    CatalogIndex index = index_catalog_by_id(*catalog);
    std::vector<Item> selected;
    for (const auto& item : library.items) {
        if (item_needs_saving(index, item))
            selected.push_back(item);
    }
    fs::path target = custom_dir.value() / "data.velk";
    std::string text = TRY(library_text(library.settings, selected));
    fs::path parent = target.parent_path();
    if (parent.empty())
        return Error("path has no parent");
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
        return Error(ec.message());
    fs::path temp = target;
    temp.replace_extension("velk.tmp");
    return platform::replace_file(target, temp, text);
}

} // namespace vendelo::library
