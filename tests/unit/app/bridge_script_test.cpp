#include "app/bridge_script.h"

#include "util/version.h"

#include <gtest/gtest.h>

namespace vendelo {
namespace {

bool holds(const std::string& script, const std::string& part) { return script.find(part) != std::string::npos; }

TEST(BridgeScript, CarriesTheRunsValues)
{
    auto script = bridge_script("0123abcd", "installer", std::nullopt, std::nullopt);
    EXPECT_TRUE(holds(script, R"(const token = "0123abcd";)"));
    EXPECT_TRUE(holds(script, R"(label: "installer",)"));
    EXPECT_TRUE(holds(script, "version: \"" + std::string(app_version) + "\","));
    EXPECT_TRUE(holds(script, "const siteUrl = null, preset = null, bucketUrl = null;"));
    EXPECT_FALSE(holds(script, "@")) << "a placeholder left unfilled";
    EXPECT_FALSE(holds(bridge_relay_script(), "@")) << "a placeholder left unfilled in the relay";

    auto given = bridge_script("t", "main", "http://127.0.0.1:9", R"({"vendelo_theme":"ocean"})", "http://127.0.0.1:7/b");
    EXPECT_TRUE(holds(given, R"(const siteUrl = "http://127.0.0.1:9", preset = {"vendelo_theme":"ocean"}, bucketUrl = "http://127.0.0.1:7/b";)"));
}

// The preset comes from the environment: only the text values of a JSON object reach the
// page, a repeated key keeps its last value, anything else leaves the preset out.
TEST(BridgeScript, PresetKeepsOnlyTexts)
{
    struct Case {
        const char* preset;
        const char* literal;
    } cases[] = {
        { R"({"a":"x","n":1,"o":{"b":"y"},"l":["z"],"t":true})", R"({"a":"x"})" },
        { R"({"a":"x","a":"y"})", R"({"a":"y"})" },
        { R"({})", "{}" },
        { R"(["a"])", "null" },
        { R"("text")", "null" },
        { "{not json", "null" },
        { "", "null" },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(holds(bridge_script("t", "main", std::nullopt, std::string(c.preset)), std::string("preset = ") + c.literal + ",")) << c.preset;
}

// A value is filled in once: one that holds a placeholder's name stays as it was, and
// the placeholder after it is still filled. Non-ASCII is escaped, so U+2028 cannot end
// a line of the script.
TEST(BridgeScript, ValuesAreLiteralsOfTheirOwn)
{
    auto script = bridge_script("t", "main", "http://x/@PRESET@/@TOKEN@", R"({"k":"@SITE@ \u2028 é"})", "http://@SITE@/\"");
    EXPECT_TRUE(holds(script, R"(const siteUrl = "http://x/@PRESET@/@TOKEN@", preset = {"k":"@SITE@ \u2028 \u00e9"}, bucketUrl = "http://@SITE@/\"";)"));
    EXPECT_TRUE(holds(script, R"(const token = "t";)"));
}

} // namespace
} // namespace vendelo
