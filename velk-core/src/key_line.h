// A key line taken apart: key, "(type)", "[constraints]", ":markers" and value.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace velk::detail {

struct KeyLine {
    std::string_view key;
    std::optional<std::string_view> type_hint;
    std::optional<std::string_view> constraints;
    std::vector<std::string_view> markers;
    std::vector<std::string_view> args;
    std::string_view value;

    void clear()
    {
        type_hint.reset();
        constraints.reset();
        markers.clear();
        args.clear();
        value = {};
    }

    bool has_marker(std::string_view name) const
    {
        for (std::string_view marker : markers) {
            if (marker == name)
                return true;
        }
        return false;
    }
};

// Takes a trimmed line apart; false when it is no key line. Each part counts only directly
// behind the one before it, in the order key, (type), [constraints], :markers, value; the
// "random" and "inherit" markers then turn the value into arguments.
bool parse_key_line(std::string_view t, KeyLine& out);

} // namespace velk::detail
