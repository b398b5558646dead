// Percent-encoding of one URL component, and its inverse.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vendelo {

// UTF-8 bytes, every byte other than A-Z a-z 0-9 - . _ ~ written as %XX (upper-case hex).
std::string percent_encode(std::string_view text);

// Percent-decoding; nothing for a malformed escape or a NUL byte.
std::optional<std::string> percent_decode(std::string_view text);

} // namespace vendelo
