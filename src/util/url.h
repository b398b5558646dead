// Parsing and re-serialising URLs the way the WHATWG URL Standard does, for
// non-special schemes such as "vendelo:" (the only ones deep links use): the scheme
// lower-cased, dot segments removed, the standard percent-encode sets applied.
// Bracketed (IPv6) hosts are refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vendelo {

struct ParsedUrl {
    std::string scheme; // lower case, without ':'
    std::string href;   // the serialisation
};

std::optional<ParsedUrl> parse_url(std::string_view input);

} // namespace vendelo
