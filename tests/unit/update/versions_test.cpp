// The Store's order and the manifest's order, which disagree on purpose.
#include "update/versions.h"

#include <gtest/gtest.h>

namespace vendelo::update {
namespace {

TEST(Versions, StoreOrderComparesEveryDotPartUnreadableAsZero)
{
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        { "1.10", "1.9", true },
        { "1.2", "1.2.0", false },
        { "1.2.1", "1.2", true },
        { "v2", "1.9.9", true },
        { "vv2", "1", true },
        { "V2", "1", false },             // upper-case V spoils the part: 0
        { "1.0.1-beta", "1.0.0", false }, // "1-beta" counts as 0
        { " 1.2 ", "1.1", true },
        { "1.x", "1.0", false },
        { "+1.0", "0.9", true },
        { "1. 3", "1.2", true },                // parts are trimmed
        { "18446744073709551616", "1", false }, // overflow: 0
        { "1.", "1", false },
        { "", "0", false },
        { "1.0.0.0.1", "1", true }, // no limit on parts
        { "1.9", "1.10", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer) << '"' << c.candidate << "\" vs \"" << c.current << '"';
}

TEST(Versions, ManifestOrderKeepsThreeReadableParts)
{
    struct Case {
        const char* text;
        VersionTriple parsed;
    };
    const Case cases[] = {
        { "0.1.11", { 0, 1, 11 } },
        { "v0.2", { 0, 2, 0 } },
        { "vv0.2.0", { 0, 2, 0 } },
        { "V1.0.0", { 0, 0, 0 } },   // "V1" dropped, then 0 and 0
        { "1.0-rc.2", { 1, 0, 2 } }, // "rc" dropped, not zeroed
        { "0.1.11-hotfix.1", { 0, 1, 11 } },
        { "0.1.11.5", { 0, 1, 11 } },
        { "", { 0, 0, 0 } },
        { " 1.2 ", { 1, 2, 0 } },
        { "1..2", { 1, 2, 0 } },
        { "99999999999999999999.1", { 1, 0, 0 } },
        { "1.+2.3", { 1, 2, 3 } }, // split at "+" too
        { "1. 2", { 1, 0, 0 } },   // white space inside a part spoils it
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_version(c.text), c.parsed) << '"' << c.text << '"';
}

} // namespace
} // namespace vendelo::update
