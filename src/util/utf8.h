// UTF-8 repair and trimming, without a Unicode library.
#pragma once

#include <string>
#include <string_view>

namespace vendelo {

// Lossy UTF-8: every invalid sequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// `text` (valid UTF-8) without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

} // namespace vendelo
