/*
 * Breaks version texts into numbers for two orders that share trimming and splitting. They differ
 * in what an unreadable part does: is_newer_version keeps its place as 0, parse_version closes the
 * gap.
 */
#include "update/versions.h"

#include "util/text.h"

#include <optional>
#include <vector>

namespace vendelo::update {

namespace {

// Trimmed, without every leading lower-case "v" ("V" stays and spoils the first part).
std::string_view bare(std::string_view text)
{
    text = text::trim(text);
    while (!text.empty() && text.front() == 'v')
        text.remove_prefix(1);
    return text;
}

template<typename Each>
void split(std::string_view text, std::string_view separators, Each each)
{
    // Empty parts are passed on too: "1..2" gives "1", "" and "2", and an empty text gives one
    // empty part.
    for (;;) {
        auto at = text.find_first_of(separators);
        each(text.substr(0, at));
        if (at == std::string_view::npos)
            return;
        text.remove_prefix(at + 1);
    }
}

} // namespace

bool is_newer_version(std::string_view candidate, std::string_view current)
{
    auto numbers = [](std::string_view text) {
        std::vector<std::uint64_t> out;
        split(bare(text), ".", [&](std::string_view part) {
            part = text::trim(part);
            if (!part.empty() && part.front() == '+')
                part.remove_prefix(1);
            out.push_back(text::decimal_number(part).value_or(0));
        });
        return out;
    };
    auto a = numbers(candidate), b = numbers(current);
    // "1.10" beats "1.9" at the second part, since 10 > 9; equal versions run through the loop and
    // answer false.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        std::uint64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

VersionTriple parse_version(std::string_view text)
{
    VersionTriple out {};
    std::size_t kept = 0;
    split(bare(text), ".-+", [&](std::string_view part) {
        // "2.beta.5" becomes {2, 5, 0} here, where is_newer_version reads 2, 0, 5.
        if (auto number = text::decimal_number(part); number && kept < out.size())
            out[kept++] = *number;
    });
    return out;
}

} // namespace vendelo::update
