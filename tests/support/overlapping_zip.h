// A zip that lies about its entries: `copies` central-directory records, named
// "b000.bin", "b001.bin", ..., all pointing at one deflate stream of `size`
// repetitive bytes. Small on disk, `copies` times `size` when extracted.
#pragma once

#include "zip/writer.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace vendelo::test {

inline std::vector<std::uint8_t> overlapping_zip(std::size_t copies, std::size_t size)
{
    std::vector<std::uint8_t> content(size, 'a');
    auto writer = zip::Writer::in_memory();
    if (!writer.add_bytes("b000.bin", content, { zip::Method::Deflate, 9 }) || !writer.finish())
        throw std::runtime_error("cannot build the zip");
    auto one = writer.take_bytes();
    auto get32 = [&](std::size_t at) {
        return std::uint32_t(one[at]) | std::uint32_t(one[at + 1]) << 8 | std::uint32_t(one[at + 2]) << 16
            | std::uint32_t(one[at + 3]) << 24;
    };
    const std::size_t end = one.size() - 22;
    const std::size_t central = get32(end + 16);
    const std::size_t record = end - central; // the one central record, "b000.bin" at +46

    std::vector<std::uint8_t> out(one.begin(), one.begin() + static_cast<long>(central));
    for (std::size_t i = 0; i < copies; ++i) {
        std::size_t at = out.size();
        out.insert(out.end(), one.begin() + static_cast<long>(central), one.begin() + static_cast<long>(end));
        char digits[4];
        std::snprintf(digits, sizeof digits, "%03zu", i % 1000);
        std::copy(digits, digits + 3, out.begin() + static_cast<long>(at + 46 + 1));
    }
    std::vector<std::uint8_t> tail(one.begin() + static_cast<long>(end), one.end());
    auto put = [&](std::size_t at, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i)
            tail[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(8, copies, 2);
    put(10, copies, 2);
    put(12, copies * record, 4);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

} // namespace vendelo::test
