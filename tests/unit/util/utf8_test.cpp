#include "util/utf8.h"

#include <gtest/gtest.h>

namespace vendelo {
namespace {

TEST(ToValidUtf8, ReplacesInvalidSequences)
{
    EXPECT_EQ(to_valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // Overlong forms and surrogates never pass through.
    EXPECT_EQ(to_valid_utf8("\xC0\xAF").find("\xC0"), std::string::npos);
    EXPECT_EQ(to_valid_utf8("\xED\xA0\x80").find("\xED"), std::string::npos);
    EXPECT_EQ(to_valid_utf8("\xC3\xA9"), "\xC3\xA9");
}

} // namespace
} // namespace vendelo
