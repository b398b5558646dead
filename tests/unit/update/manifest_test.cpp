// Reading latest.json strictly, and the update check against the local test cloud.
#include "update/manifest.h"

#include "cloud_settings.h"
#include "support/fake_cloud/fake_cloud.h"

#include <gtest/gtest.h>

namespace vendelo::update {
namespace {

using testing::settings_for;

// version and url are required strings; the other three fields may be absent or null, which read
// the same. Unknown fields are skipped, even when repeated, while a repeated known field is
// refused.
TEST(UpdateManifest, DecodingTable)
{
    struct Case {
        const char* text;
        std::optional<UpdateManifest> manifest; // none: refused with `error`
        const char* error;
    };
    const Case cases[] = {
        { R"({"version":"0.1.12","url":"https://b/v","notes":"n","pubDate":"d","sha256":"ab"})", UpdateManifest { "0.1.12", "https://b/v", "n", "d", "ab" }, "" },
        { R"( {"url":"u","version":"1","notes":null,"pubDate":null,"sha256":null} )", UpdateManifest { "1", "u", {}, {}, {} }, "" },
        { R"({"version":"1","url":"u","extra":[1,{"x":2}],"extra":3})", UpdateManifest { "1", "u", {}, {}, {} }, "" },
        { R"({"version":"1"})", std::nullopt, "missing field `url`" },
        { R"({"url":"u"})", std::nullopt, "missing field `version`" },
        { R"({"version":"1","version":"2","url":"u"})", std::nullopt, "duplicate field `version`" },
        { R"({"version":1,"url":"u"})", std::nullopt, "invalid type: integer, expected a string" },
        { R"({"version":"1","url":"u","sha256":5})", std::nullopt, "invalid type: integer, expected a string" },
        { R"(["1","u"])", std::nullopt, "invalid type: sequence, expected struct UpdateManifest" },
    };
    for (const auto& c : cases) {
        auto read = update_manifest_from_json(c.text);
        if (c.manifest) {
            ASSERT_TRUE(read.ok()) << c.text << ": " << read.error().message();
            EXPECT_EQ(read.value(), *c.manifest) << c.text;
        } else {
            // Stops here on an unexpected success, because error() below is meaningful for a
            // failed read only.
            ASSERT_FALSE(read.ok()) << c.text;
            EXPECT_EQ(read.error().message(), c.error) << c.text;
        }
    }
    // Anything after the object, or no JSON at all, is refused too.
    EXPECT_FALSE(update_manifest_from_json(R"({"version":"1","url":"u"} x)").ok());
    EXPECT_FALSE(update_manifest_from_json("<html>").ok());
}

// Comparing the dumped text fixes the key order as well as the content. notes and pubDate come out
// as body and date, and the url is not passed on. Missing notes and date are written as null,
// whereas a missing digest drops its key.
TEST(UpdateManifest, UpdateInfoKeepsItsKeyOrderAndLeavesOutAMissingDigest)
{
    EXPECT_EQ(serialize_update_info(UpdateManifest { "0.2", "https://secret/url", "notes", "2026-01-01", "AB" }).dump(),
        R"({"version":"0.2","body":"notes","date":"2026-01-01","sha256":"AB"})");
    EXPECT_EQ(serialize_update_info(UpdateManifest { "0.2", "https://secret/url", {}, {}, {} }).dump(),
        R"({"version":"0.2","body":null,"date":null})");
}

// cloud must stay declared before client: members are initialised in that order, and the client's
// settings need the running cloud's address.
struct Cloud {
    test::FakeCloud cloud;
    store::StoreClient client { settings_for(cloud.store_url()) };
    std::string manifest_url() const { return cloud.store_url() + "/vendelo/latest.json"; }
    // Writes to the same path that manifest_url names, so a later call replaces the manifest the
    // next check will read.
    void publish(const std::string& text) { cloud.store().set_document("/vendelo/latest.json", text); }
};

// An update is offered only for a higher version in a form the check accepts. 0.1.9 loses to
// 0.1.11 because 9 is less than 11, and 0.2 wins at its second part. A small leading v is
// accepted; a capital V, a suffix, a fourth part or an empty text gives no offer and no error.
TEST(UpdateCheck, ComparesWithTheRunningVersion)
{
    Cloud c;
    struct Case {
        const char* published;
        bool offered;
    };
    const Case cases[] = {
        { "0.1.11", false },
        { "0.1.12", true },
        { "0.1.9", false },
        { "0.0.99", false },
        { "0.2", true },
        { "v0.2.0", true },
        { "V1.0.0", false },
        { "0.1.11-hotfix.1", false },
        { "0.1.11.5", false },
        { "", false },
    };
    for (const auto& item : cases) {
        c.publish(std::string(R"({"version":")") + item.published + R"(","url":"https://b/v"})");
        auto answer = check_for_update(c.client, "0.1.11");
        ASSERT_TRUE(answer.ok()) << item.published << ": " << answer.error().message();
        // A null answer means "no update", so it must be null exactly when the table expects no
        // offer.
        EXPECT_EQ(answer.value().is_null(), !item.offered) << item.published;
    }
    auto requests = c.cloud.store().requests("/vendelo/latest.json");
    ASSERT_FALSE(requests.empty());
    // Without this request header a cache on the way could answer with an outdated manifest and
    // hide a new version.
    EXPECT_EQ(requests.back().header("cache-control"), std::optional<std::string>("no-cache"));
}

// Three outcomes are kept apart: a 404 counts as no update, while an unreadable manifest and a
// request that cannot be sent are errors with different messages.
TEST(UpdateCheck, NothingPublishedIsNoUpdateButAnUnreadableManifestIsAnError)
{
    Cloud c;
    c.cloud.store().inject_route("/vendelo/latest.json", test::ObjectFault::reply(404, "no such key"));
    auto answer = check_for_update(c.client, "0.1.11");
    ASSERT_TRUE(answer.ok()) << answer.error().message();
    EXPECT_TRUE(answer.value().is_null());

    for (const char* text : { R"({"version":"9.0.0"})", R"({"version":"9.0.0","url":"u"} trailing)", "not json" }) {
        c.publish(text);
        auto refused = check_for_update(c.client, "0.1.11");
        ASSERT_FALSE(refused.ok()) << text;
        // All three faults give the same message with the manifest's address; the decoder's own
        // reason, such as a missing field, does not reach the caller.
        EXPECT_EQ(refused.error().message(), "error decoding response body for url (" + c.manifest_url() + ")") << text;
    }

    // Points at a local port where no server is expected, so the connection fails before there is
    // any response to decode.
    store::StoreClient nowhere(settings_for("http://127.0.0.1:1"));
    auto unsent = check_for_update(nowhere, "0.1.11");
    ASSERT_FALSE(unsent.ok());
    EXPECT_EQ(unsent.error().message(), "error sending request for url (http://127.0.0.1:1/vendelo/latest.json)");
}

} // namespace
} // namespace vendelo::update
