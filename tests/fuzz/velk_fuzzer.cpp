// Fuzzes the velk reader: any input must be read without a fault, the thin parse must agree with
// parse_document, and a valid UTF-8 input must never yield a key or text that is not valid UTF-8.
#include "velk/velk.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Judges bytes by their bit patterns alone; the decoded code point is not looked at. An empty view
// is valid.
bool valid_utf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the sequence length: 0xE2 >> 4 is 0xE, so 3 bytes. A
        // stray continuation byte such as 0x80 gives 0.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2
            : (c >> 4) == 0xE                          ? 3
            : (c >> 3) == 0x1E                         ? 4
                                                       : 0;
        // The length test also keeps s[i + k] below inside the view when the input ends
        // mid-sequence.
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += n;
    }
    return true;
}

bool tree_is_utf8(const velk::Value& root)
{
    // An explicit stack instead of recursion, so deep nesting cannot exhaust the call stack. The
    // pointers refer into `root`, which must stay unchanged during the walk.
    std::vector<const velk::Value*> pending { &root };
    while (!pending.empty()) {
        const velk::Value* v = pending.back();
        pending.pop_back();
        if (v->is_string() && !valid_utf8(v->as_string()))
            return false;
        if (v->is_array()) {
            for (const auto& item : v->as_array())
                pending.push_back(&item);
        } else if (v->is_object()) {
            for (const auto& [key, item] : v->as_object()) {
                if (!valid_utf8(key))
                    return false;
                pending.push_back(&item);
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Both parses start from the same seed, so random draws cannot make their trees differ.
    velk::seed_thread_random(1);
    const velk::ParsedDocument doc = velk::parse_document(text);
    // Holds for every input, empty or malformed included.
    if (!doc.root.is_object())
        std::abort();
    velk::seed_thread_random(1);
    const velk::Value root(velk::parse(text));
    if (!(root == doc.root))
        std::abort();
    if (valid_utf8(text) && !tree_is_utf8(doc.root))
        std::abort();
    return 0;
}
