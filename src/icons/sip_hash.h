// SipHash-1-3 with both keys zero: the hash that names icon cache files.
#pragma once

#include <cstdint>
#include <span>

namespace vendelo::icons {

std::uint64_t sip_hash_1_3(std::span<const std::uint8_t> bytes);

} // namespace vendelo::icons
