// Whether an address may carry secrets (passwords, tokens) or code to run: https
// anywhere, plain http only to this machine's loopback (the test cloud).
#pragma once

#include <string_view>

namespace vendelo::net {

bool is_secure_origin(std::string_view url);

} // namespace vendelo::net
