// "download-progress" payloads and the table of cancel flags.
#include "store/progress.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace vendelo::store {
namespace {

using testing::StoreWorld;

// Pins the JSON shape shared by progress, error and done events: the same six keys in the same
// order, with null for `error` when there is none.
TEST(DownloadProgress, PayloadsOfTheThreeEmitters)
{
    StoreWorld world;
    struct Case {
        std::uint64_t downloaded, total;
        float pct;
    };
    // The rows cover a zero total, which must give 0.0 and not the NaN of 0 / 0, a quotient that
    // needs rounding, 5 of 4 bytes giving 1.25 without a cap, and sizes beyond 32 bits.
    const Case cases[] = { { 0, 0, 0.0f }, { 1, 3, 1.0f / 3.0f }, { 5, 4, 1.25f }, { 1ull << 40, 1ull << 41, 0.5f } };
    for (const auto& c : cases)
        emit_download_progress(world.app, "pkg", c.downloaded, c.total);
    emit_download_error(world.app, "pkg", "cancelled");
    emit_download_done(world.app, "pkg", 7);
    auto payloads = world.events->progress();
    // Four progress events, then the error, then the finished one; the indexes below rely on that
    // order.
    ASSERT_EQ(payloads.size(), 6u);
    for (std::size_t i = 0; i < 4; ++i) {
        const Json& p = payloads[i];
        std::vector<std::string> keys;
        for (auto it = p.begin(); it != p.end(); ++it)
            keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string> { "id", "downloaded", "total", "pct", "done", "error" }));
        EXPECT_EQ(p["downloaded"].get<std::uint64_t>(), cases[i].downloaded);
        EXPECT_EQ(p["total"].get<std::uint64_t>(), cases[i].total);
        // The page reads a number back; it must be the 32-bit quotient.
        EXPECT_EQ(static_cast<float>(p["pct"].get<double>()), cases[i].pct) << p.dump();
        EXPECT_EQ(p["done"], false);
        EXPECT_TRUE(p["error"].is_null());
    }
    // 0.33333334 is the short form of the 32-bit quotient; a 64-bit one would print more digits.
    EXPECT_EQ(payloads[1].dump(), R"({"id":"pkg","downloaded":1,"total":3,"pct":0.33333334,"done":false,"error":null})");
    EXPECT_EQ(payloads[4].dump(), R"({"id":"pkg","downloaded":0,"total":0,"pct":0.0,"done":false,"error":"cancelled"})");
    EXPECT_EQ(payloads[5].dump(), R"({"id":"pkg","downloaded":7,"total":7,"pct":1.0,"done":true,"error":null})");
}

TEST(DownloadCancel, CancelByIdReachesOnlyTheNewestDownloadOfThatId)
{
    StoreWorld world;
    // The same shared table that the cancel command looks in, so flags registered here can be
    // reached by id.
    auto& table = world.app.shared<DownloadCancelTable>();
    // Ids nobody downloads, the self-update's included, answer null and change nothing.
    for (const char* id : { "nobody", "self-update" }) {
        auto answer = world.call("store_cancel_download", std::string(R"({"id":")") + id + "\"}");
        ASSERT_TRUE(answer.ok());
        EXPECT_TRUE(answer.value().is_null());
    }
    // Held by pointer so that it can be ended before the second registration, which was made
    // later.
    auto first = std::make_unique<DownloadRegistration>(table, "a");
    // Keeps a handle to the first flag, to show below that the cancel did not touch it.
    CancelFlag first_flag = first->flag();
    // Registering "a" again puts this flag in the id's entry, so the cancel finds this one and no
    // longer the first.
    DownloadRegistration second(table, "a");
    DownloadRegistration other(table, "b");
    ASSERT_TRUE(world.call("store_cancel_download", R"({"id":"a"})").ok());
    EXPECT_FALSE(first_flag->load());
    EXPECT_TRUE(second.flag()->load());
    EXPECT_FALSE(other.flag()->load());
    // The first one's end takes the id's entry with it, the newer flag's included.
    first.reset();
    EXPECT_FALSE(table.contains("a"));
    EXPECT_TRUE(table.contains("b"));

    // A missing id is an error, unlike an unknown one, which answers null.
    auto missing = world.call("store_cancel_download", "{}");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(),
        "invalid args `id` for command `store_cancel_download`: command store_cancel_download missing required key id");
}

} // namespace
} // namespace vendelo::store
