// Feeds arbitrary bytes to the zip reader as an archive: open, list, check
// every entry name against the extraction rule, and extract every entry to
// memory under a size cap. Any crash, hang or sanitizer report is a fault.
#include "zip/entry_path.h"
#include "zip/reader.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto reader = vendelo::zip::Reader::open_memory(std::span<const std::uint8_t>(data, size));
    if (!reader.ok())
        return 0;
    constexpr std::uint64_t cap = 4 * 1024 * 1024;
    for (std::size_t i = 0; i < reader->entry_count(); ++i) {
        const auto& entry = reader->entry(i);
        (void)vendelo::zip::safe_entry_target("/fuzz/target", entry.name);
        if (!reader->open_entry(i).ok())
            continue;
        (void)reader->extract_to_memory(i, cap);
        std::uint64_t streamed = 0;
        (void)reader->extract(i, [&](std::span<const std::uint8_t> chunk) -> vendelo::Status {
            streamed += chunk.size();
            return {};
        });
    }
    return 0;
}
