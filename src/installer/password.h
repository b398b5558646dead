// The package password gate: the manifest carries the lower-hex SHA-256 of the password.
// It only gates the installation; the payload itself is not encrypted.
#pragma once

#include "util/result.h"

#include <string>
#include <string_view>

namespace vendelo::installer {

Result<std::string> sha256_hex(std::string_view bytes);

// Exact comparison (no case folding, no trimming) in constant time over the hash text.
Result<bool> password_matches(std::string_view password, std::string_view manifest_hash);

} // namespace vendelo::installer
