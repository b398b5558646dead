// The store client: presigned addresses, the waits between tries, file digests.
#include "store/client.h"
#include "store/digest.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace vendelo::store {
namespace {

namespace fs = std::filesystem;
using test::ObjectFault;
using testing::StoreWorld;

TEST(Presign, KeysArePercentEncodedAndTheTokenGoesAlong)
{
    StoreWorld world;
    world.sign_in("at-presign");
    auto& store = world.cloud.store();
    // A slash turns into %2F and a blank into %20, not "+". Letters, digits and "-", "_", ".", "~"
    // pass as they are, and the one character of the last key gives an escape for each of its two
    // bytes.
    const std::pair<std::string, std::string> keys[] = {
        { "games/My Game.vdpkg", "games%2FMy%20Game.vdpkg" },
        { "a-Z_0.9~", "a-Z_0.9~" },
        { "\xc3\xa9", "%C3%A9" },
    };
    for (const auto& [key, encoded] : keys) {
        store.add_object(key, 5, 1);
        auto presigned = presign_url(*world.client, key, "at-presign");
        ASSERT_TRUE(presigned.ok()) << presigned.error().message();
        EXPECT_EQ(presigned.value().size, 5u);
        // The last recorded request is the one presign_url just sent.
        auto sent = store.requests("/api/v1/store/presign").back();
        EXPECT_EQ(sent.target, "/api/v1/store/presign?key=" + encoded);
        EXPECT_EQ(sent.header("authorization"), std::optional<std::string>("Bearer at-presign"));
        EXPECT_EQ(sent.header("user-agent"), std::nullopt);
    }
}

TEST(Presign, RefusalsAndUnreadableRepliesHaveTheirTexts)
{
    StoreWorld world;
    world.sign_in("at-presign");
    auto& store = world.cloud.store();
    store.add_object("k", 5, 1);
    const std::string url = world.cloud.store_url() + "/api/v1/store/presign?key=k";
    const std::string decode = "error decoding response body for url (" + url + ")";
    struct Case {
        const char* what;
        std::optional<ObjectFault> fault;
        std::string token;
        std::string result; // the error text, or "url size" of a reply that reads
    };
    // The size has to be a plain whole number, and the largest unsigned 64-bit value,
    // 18446744073709551615, still fits: 1e3 is refused although it equals 1000. A repeated url is
    // refused, but unknown members are skipped. An array is read by position, url first, and a
    // third element is refused.
    const Case cases[] = {
        { "signed out", std::nullopt, "at-unknown", "presign failed: HTTP 401 Unauthorized" },
        { "599", ObjectFault::reply(599, "{}"), "at-presign", "presign failed: HTTP 599 <unknown status code>" },
        { "no size", ObjectFault::reply(200, R"({"url":"u"})"), "at-presign", decode },
        { "quoted size", ObjectFault::reply(200, R"({"url":"u","size":"5"})"), "at-presign", decode },
        { "negative size", ObjectFault::reply(200, R"({"url":"u","size":-1})"), "at-presign", decode },
        { "fractional size", ObjectFault::reply(200, R"({"url":"u","size":1.5})"), "at-presign", decode },
        { "exponent size", ObjectFault::reply(200, R"({"url":"u","size":1e3})"), "at-presign", decode },
        { "url twice", ObjectFault::reply(200, R"({"url":"u","url":"v","size":5})"), "at-presign", decode },
        { "three elements", ObjectFault::reply(200, R"(["u",5,1])"), "at-presign", decode },
        { "text after it", ObjectFault::reply(200, R"({"url":"u","size":5} x)"), "at-presign", decode },
        { "body broke off", ObjectFault::drop_after_bytes(4), "at-presign", "request or response body error for url (" + url + ")" },
        { "no head", ObjectFault::drop_before_head(true), "at-presign", "error sending request for url (" + url + ")" },
        { "extra members", ObjectFault::reply(200, R"({"extra":[1,{"a":2}],"url":"u","size":5})"), "at-presign", "u 5" },
        { "size 0", ObjectFault::reply(200, R"( {"url":"u","size":0} )"), "at-presign", "u 0" },
        { "array form", ObjectFault::reply(200, R"(["u",18446744073709551615])"), "at-presign", "u 18446744073709551615" },
    };
    for (const auto& c : cases) {
        // The signed out row has no fault, so its 401 comes from the server's own check of the
        // token.
        if (c.fault)
            store.inject_route("/api/v1/store/presign", *c.fault);
        auto presigned = presign_url(*world.client, "k", c.token);
        // Success and failure are folded into one string, so a row that expects an error text also
        // fails if the reply is read after all.
        std::string got = presigned.ok() ? presigned.value().url + " " + std::to_string(presigned.value().size) : presigned.error().message();
        EXPECT_EQ(got, c.result) << c.what;
    }
    StoreSettings closed = world.client->settings();
    // Nothing is expected to listen on this port, so the connection fails, and the text is the
    // same as for a reply without a head.
    closed.api_origin = "http://127.0.0.1:9";
    auto unsent = presign_url(StoreClient(closed), "k", "at-presign");
    ASSERT_FALSE(unsent.ok());
    EXPECT_EQ(unsent.error().message(), "error sending request for url (http://127.0.0.1:9/api/v1/store/presign?key=k)");
}

TEST(StoreClient, ContentLengthOfAnObjectAndOfOneThatNeverAnswers)
{
    StoreWorld world(std::chrono::milliseconds(1000));
    world.sign_in("at-head");
    auto& store = world.cloud.store();
    store.add_object("k", 5000, 1);
    auto presigned = presign_url(*world.client, "k", "at-head");
    ASSERT_TRUE(presigned.ok()) << presigned.error().message();
    EXPECT_EQ(world.client->content_length(presigned.value().url), std::optional<std::uint64_t>(5000));
    // Silent before its head: ends at the stall limit, as no answer.
    store.inject_object("k", std::nullopt, ObjectFault::stall(), 1);
    EXPECT_EQ(world.client->content_length(presigned.value().url), std::nullopt);
    // One held request shows that the server was reached: the missing length comes from waiting,
    // not from a refused connection.
    EXPECT_EQ(store.stalled_now(), 1u);
}

TEST(StoreClientWaits, RetryBackoffTable)
{
    StoreClient client(StoreSettings {});
    using std::chrono::milliseconds;
    // Inputs 0 and 1 share the short wait; at 2 it is 800 ms, and the value for 7 shows that it
    // does not keep growing.
    EXPECT_EQ(client.retry_backoff(0), milliseconds(300));
    EXPECT_EQ(client.retry_backoff(1), milliseconds(300));
    EXPECT_EQ(client.retry_backoff(2), milliseconds(800));
    EXPECT_EQ(client.retry_backoff(7), milliseconds(800));
}

TEST(FileDigest, Sha256OfFiles)
{
    testing::TempFolder temp;
    StoreWorld world;
    const fs::path empty = temp.path() / "empty", seeded = temp.path() / "seeded", open_file = temp.path() / "open";
    testing::write_file(empty, "");
    // add_object returns the digest of the object's bytes. At 65537 bytes the file is one past 64
    // KiB, so a reader working in blocks of that size needs a second, short read.
    std::string expected = world.cloud.store().add_object("seeded", 64 * 1024 + 1, 9);
    testing::write_file(seeded, world.cloud.store().object_bytes("seeded", 0, 64 * 1024 + 1));
    // The digest of no bytes at all: an empty file is not an error.
    EXPECT_EQ(hash_file_blocking(empty).value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // This variant takes the app's blocking() as well and must give the same kind of digest.
    EXPECT_EQ(hash_file_sha256(world.app.blocking(), seeded).value(), expected);

    // Another writer holding the file open does not keep it from being read.
    int writer = ::open(open_file.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(writer, 0);
    // The count is asserted because a short write would change the digest expected below.
    ASSERT_EQ(::write(writer, "abc", 3), 3);
    EXPECT_EQ(hash_file_blocking(open_file).value(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    ::close(writer);

    auto missing = hash_file_sha256(world.app.blocking(), temp.path() / "missing");
    ASSERT_FALSE(missing.ok());
    // The text is the system's own for a missing file, without the path.
    EXPECT_EQ(missing.error().message(), "No such file or directory");
}

} // namespace
} // namespace vendelo::store
