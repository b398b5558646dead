// Choosing how a text value is written in velk so that the reader gives back the
// very same text: plain when that is safe, else in double quotes, else as a "|"
// block; a text no form can carry, and a key no line can carry, is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vendelo::library {

// The lines that follow "<indent><key>" for a value (" value", " \"value\"", or
// " |\n" + block lines indented by block_indent), without the final "\n";
// nothing when the text cannot be written. Lists take inline forms only.
std::optional<std::string> velk_value_text(std::string_view text, std::string_view block_indent);
std::optional<std::string> velk_list_item_text(std::string_view text);

// Whether a text can stand as a key on a line of its own and read back as the same key.
bool velk_key_storable(std::string_view key);

// The shortest plain decimal that reads back as the same double ("1", "0.5", "-12");
// "NaN", "inf", "-inf" for the rest.
std::string velk_number_text(double value);

} // namespace vendelo::library
