// The catalog of known titles: read afresh from catalog.velk in the custom folder
// on every call, or from the built-in text when that file is missing, unreadable,
// not UTF-8 or blank. Nothing is cached. Ill-formed entries are skipped silently.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {
class Value;
}

namespace vendelo::catalog {

enum class TitleType { Game,
    App };

struct CatalogEntry {
    std::string id;
    std::string name;
    TitleType type = TitleType::Game;
    std::string gradient_bottom;
    std::string gradient_top;
    std::vector<std::string> exe;
    std::vector<std::string> paths;
};

using Catalog = std::vector<CatalogEntry>;

// Games first, then apps; within a section the reader's object order (text order here).
Catalog parse_catalog(std::string_view text);

// custom_dir: the custom folder, or nothing when it cannot be determined.
Catalog load_catalog(const std::optional<std::filesystem::path>& custom_dir);

// The text load_catalog would parse.
std::string catalog_text(const std::optional<std::filesystem::path>& custom_dir);

// The string items of a velk list, in order; empty for nothing or a non-list.
std::vector<std::string> read_string_list(const velk::Value* value);

// "GAME" / "APP" after full upper-casing; nothing for any other text.
std::optional<TitleType> title_type_from_text(std::string_view text);
const char* title_type_text(TitleType);

} // namespace vendelo::catalog
