// The library text: velk text to records (settings and items) and back. Reading
// never fails and notes why a text did not read cleanly; writing refuses what
// would not read back unchanged. Pure functions, any thread; no files.
#pragma once

#include "catalog/catalog.h"
#include "library/item.h"
#include "util/result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {
class Value;
}

namespace vendelo::library {

// The item type a catalog title's type stands for.
ItemType item_type_of(catalog::TitleType);

// How large a library text may be: far above any real library (an item with every
// art field takes well under 1 KiB), so that a read never cuts a text the writer
// made. The reader's usual limits are for texts from elsewhere; tests pass a small
// bound to reach this one.
inline constexpr std::size_t max_library_file_bytes = std::size_t(1) << 30;

// `damage`, when given, receives why the text did not read cleanly (a field of the
// wrong kind, an entry that is not an item, no items section, a last line without
// its line break, a text past `max_bytes`), or stays empty. `settings_read`, when given,
// says whether the text held a settings block that read with nothing passed over.
LibraryData parse_library_data(std::string_view text, std::string* damage = nullptr, std::size_t max_bytes = max_library_file_bytes,
    bool* settings_read = nullptr);
std::optional<Item> item_from_velk(const std::string& key, const velk::Value& value);
std::optional<ImageTransform> transform_from_velk(const velk::Value* value);

// The whole text for these settings and items (every item is written). Refuses a
// value or id that no velk form carries back unchanged, naming the item and key,
// and a text larger than `max_bytes`.
Result<std::string> library_text(const Settings&, const std::vector<Item>& items, std::size_t max_bytes = max_library_file_bytes);
// The same for items held elsewhere (a save writes a selection without copying it).
Result<std::string> library_text_of(const Settings&, const std::vector<const Item*>& items, std::size_t max_bytes = max_library_file_bytes);

} // namespace vendelo::library
