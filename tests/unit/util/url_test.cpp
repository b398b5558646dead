/*
 * Runs parse_url over a table of links and compares the href it rebuilds, or expects no value
 * where the row's href is nullptr.
 */
#include "util/url.h"

#include <gtest/gtest.h>

namespace vendelo {
namespace {

// Expected serialisations as a WHATWG-conforming URL parser (node's URL) gives them.
TEST(Url, SerialisesLikeTheUrlStandard)
{
    struct Case {
        const char* input;
        const char* href; // nullptr: parse failure
    } cases[] = {
        { "VENDELO://Uninstall/Abc", "vendelo://Uninstall/Abc" },
        { "vendelo://uninstall/a b?x=1#f", "vendelo://uninstall/a%20b?x=1#f" },
        { "vendelo:install/abc", "vendelo:install/abc" },
        { "vendelo://install/%41\xC3\xA9", "vendelo://install/%41%C3%A9" },
        { "vendelo://h:80/p/../q", "vendelo://h:80/q" },
        { "vendelo://h/a/./b/%2E%2e/c", "vendelo://h/a/c" },
        { "vendelo://h/a/..", "vendelo://h/" },
        { "vendelo://h", "vendelo://h" },
        { "vendelo://h:0080", "vendelo://h:80" },
        { "vendelo://h:", "vendelo://h" },
        { "vendelo://u:p@h/x", "vendelo://u:p@h/x" },
        { "vendelo:///x", "vendelo:///x" },
        { "vendelo:/x/../y", "vendelo:/y" },
        { "  vendelo://h/x\t\n ", "vendelo://h/x" },
        { "vendelo://h/\"<>`{}?q\"'<>`#f\"<>`", "vendelo://h/%22%3C%3E%60%7B%7D?q%22'%3C%3E`#f%22%3C%3E%60" },
        { "vendelo://uninstall/a b&c", "vendelo://uninstall/a%20b&c" },
        { "vendelo://a b/", nullptr },
        { "vendelo://h:65535/", "vendelo://h:65535/" },
        { "vendelo://h:65536/", nullptr },
        { "vendelo://h:99999/", nullptr },
        { "vendelo://h:8x/", nullptr },
        { "vendelo://[::1]/", nullptr },
        { "1vendelo://x", nullptr },
        { "vendelo", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.input);
        if (!c.href) {
            // The message is built only when the check fails, which is when url holds a value to
            // show.
            EXPECT_FALSE(url.has_value()) << c.input << " -> " << (url ? url->href : "");
            continue;
        }
        // This has to stop the test, since the lines below dereference url.
        ASSERT_TRUE(url.has_value()) << c.input;
        EXPECT_EQ(url->href, c.href) << c.input;
        EXPECT_EQ(url->scheme, "vendelo");
    }
}

} // namespace
} // namespace vendelo
