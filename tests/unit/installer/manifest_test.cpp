#include "installer/manifest.h"
#include "package_builder.h"
#include "test_env.h"

#include <gtest/gtest.h>

using namespace vendelo;
using namespace vendelo::installer;
using vendelo::test_support::PackageEntry;
using vendelo::test_support::TestEnv;
using vendelo::test_support::write_package;
namespace fs = std::filesystem;

namespace {

const std::string json_manifest = R"({"id":"j","name":"J","version":"2","type":"APP","gradient":["#a","#b"],"size":5})";

Result<Manifest> read_with(const TestEnv& env, const std::vector<PackageEntry>& entries)
{
    fs::path path = env.root / "p.vdpkg";
    write_package(path, entries);
    return read_package_manifest(path);
}

std::string error_of(const Result<Manifest>& r)
{
    return r.ok() ? std::string("<ok>") : r.error().message();
}

} // namespace

TEST(ReadPackageManifest, VelkWinsOverJson)
{
    TestEnv env;
    auto m = read_with(env, { { "manifest.json", json_manifest }, { "manifest.velk", test_support::velk_manifest() } });
    ASSERT_TRUE(m.ok()) << m.error().full_text();
    EXPECT_EQ(m->id, "com.test.game");
    EXPECT_EQ(m->name, "Test Game");
    EXPECT_EQ(m->version, "v1");
    EXPECT_EQ(m->type, "GAME");
    EXPECT_EQ(m->executable, "bin/game");
    EXPECT_EQ(m->size, 12u);
    EXPECT_EQ(m->gradient, (std::array<std::string, 2> { "#112233", "#445566" }));
    EXPECT_EQ(m->shortcuts, (Shortcuts { true, true }));
    EXPECT_EQ(m->password_hash, std::nullopt);
}

TEST(ReadPackageManifest, VelkRules)
{
    TestEnv env;
    const std::string g2 = "gradient\n  - \"#1\"\n  - \"#2\"\n";
    const std::string base = "id a\nname A\nversion v\ntype APP\n";
    struct Case {
        std::string text;
        std::string error; // empty: reads
    };
    const Case cases[] = {
        { base + "gradient\n  - \"#1\"\n", "manifest.velk missing/invalid gradient" },
        { "name A\nversion v\ntype APP\n", "manifest.velk missing/invalid gradient" },
        { "name A\nversion v\ntype APP\n" + g2, "manifest.velk missing required field: id" },
        { "id a\nname A\nversion 1.0\ntype APP\n" + g2, "manifest.velk missing required field: version" },
        { "id a\nname A\nversion v\n" + g2, "manifest.velk missing required field: type" },
        { base + "gradient\n  - 1\n  - \"#2\"\n", "manifest.velk missing/invalid gradient" },
        { "\xEF\xBB\xBF\xEF\xBB\xBF" + base + g2, "" },
    };
    for (const auto& c : cases) {
        auto m = read_with(env, { { "manifest.velk", c.text } });
        if (c.error.empty())
            EXPECT_TRUE(m.ok()) << c.text << error_of(m);
        else
            EXPECT_EQ(error_of(m), c.error) << c.text;
    }

    auto m = read_with(env,
        { { "manifest.velk",
            base + "gradient\n  - \"#1\"\n  - \"#2\"\n  - \"#3\"\nsize -5\npassword_hash \"\"\n"
                   "deps\n  - one\n  - 2\n  - true\n  - \"three\"\nshortcuts\n  desktop true\n" } });
    ASSERT_TRUE(m.ok()) << error_of(m);
    EXPECT_EQ(m->gradient, (std::array<std::string, 2> { "#1", "#2" }));
    EXPECT_EQ(m->size, 0u);
    EXPECT_EQ(m->password_hash, std::nullopt);
    EXPECT_EQ(m->deps, (std::vector<std::string> { "one", "three" }));
    EXPECT_EQ(m->shortcuts, (Shortcuts { true, false }));

    m = read_with(env, { { "manifest.velk", base + g2 + "size 1.5\n" } });
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->size, 0u);
}

TEST(ReadPackageManifest, JsonRules)
{
    TestEnv env;
    struct Case {
        std::string text;
        bool ok;
    };
    const std::string head = R"("id":"j","name":"J","version":"2","type":"APP","gradient":["#a","#b"])";
    const Case cases[] = {
        { "{" + head + R"(,"size":5})", true },
        { "{" + head + "}", false }, // size missing
        { "{" + head + R"(,"size":5.0})", false },
        { "{" + head + R"(,"size":-1})", false },
        { "{" + head + R"(,"size":1e3})", false },
        { "{" + head + R"(,"size":5,"id":"k"})", false },           // listed key twice
        { "{" + head + R"(,"size":5,"other":1,"other":2})", true }, // unlisted key twice
        { "{" + head + R"(,"size":5,"other":null})", true },        // unlisted keys hold anything
        { "{" + head + R"(,"size":5,"shortcuts":{"desktop":true,"startMenu":false,"other":null}})", true },
        { "{" + head + R"(,"size":5,"shortcuts":{"desktop":null,"startMenu":false}})", false },
        { "{" + head + R"(,"size":5} x)", false }, // trailing text
        { " \n{" + head + R"(,"size":5}  )", true },
        { R"({"id":"j","name":"J","version":"2","type":"APP","gradient":["#a","#b","#c"],"size":5})", false },
        { "{" + head + R"(,"size":5,"shortcuts":{"desktop":true}})", false },
        { "{" + head + R"(,"size":5,"shortcuts":{"desktop":true,"startMenu":false,"desktop":true}})", false },
        { "{" + head + R"(,"size":5,"executable":null})", false },
        { "{" + head + R"(,"size":5,"passwordHash":null})", true },
        { R"(["j","J","2","APP",["#a","#b"],"x",5])", true },
        { R"(["j","J","2","APP",["#a","#b"],"x"])", false },
        { "\xEF\xBB\xBF\xEF\xBB\xBF{" + head + R"(,"size":5})", true },
    };
    for (const auto& c : cases) {
        auto m = read_with(env, { { "manifest.json", c.text } });
        if (c.ok)
            EXPECT_TRUE(m.ok()) << c.text << " " << error_of(m);
        else
            EXPECT_EQ(error_of(m), "failed to parse manifest.json") << c.text;
    }
    auto m = read_with(env, { { "manifest.json", "{" + head + R"(,"size":5,"passwordHash":""})" } });
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->password_hash, std::optional<std::string>(""));
    EXPECT_EQ(m->shortcuts, (Shortcuts { false, false }));
}

TEST(ReadPackageManifest, ContainerFailures)
{
    TestEnv env;
    EXPECT_EQ(error_of(read_package_manifest(env.root / "missing.vdpkg")),
        "cannot open " + (env.root / "missing.vdpkg").string());
    TestEnv::write_file(env.root / "empty.vdpkg", "");
    EXPECT_EQ(error_of(read_package_manifest(env.root / "empty.vdpkg")), "not a valid .vdpkg file");
    TestEnv::write_file(env.root / "text.vdpkg", "hello, this is not a zip archive at all");
    EXPECT_EQ(error_of(read_package_manifest(env.root / "text.vdpkg")), "not a valid .vdpkg file");
    EXPECT_EQ(error_of(read_with(env, { { "files/a", "x" } })), "manifest.velk/json not found in package");
    EXPECT_EQ(error_of(read_with(env, { { "manifest.velk", "id \xFF\n" } })), "failed to read manifest.velk");
    EXPECT_EQ(error_of(read_with(env, { { "manifest.json", "\xFF" } })), "failed to read manifest.json");
}

TEST(ReadPackageManifest, DamagedVelkNeverFallsBackButUnreadableOneDoes)
{
    TestEnv env;
    fs::path path = env.root / "p.vdpkg";
    write_package(path, { { "manifest.velk", test_support::velk_manifest(), false, zip::Method::Stored }, { "manifest.json", json_manifest } });
    std::string bytes = TestEnv::read_file(path);

    // Corrupt the stored content: the CRC no longer matches.
    std::string damaged = bytes;
    size_t at = damaged.find("id com.test.game");
    ASSERT_NE(at, std::string::npos);
    damaged[at] = 'X';
    TestEnv::write_file(path, damaged);
    EXPECT_EQ(error_of(read_package_manifest(path)), "failed to read manifest.velk");

    // An unsupported method (14) in both headers: the entry cannot be opened, so the
    // JSON manifest is used.
    std::string other = bytes;
    for (size_t pos = 0; (pos = other.find("manifest.velk", pos)) != std::string::npos; pos += 1) {
        size_t header = other.rfind("PK", pos);
        size_t method_at = other[header + 2] == '\x01' ? header + 10 : header + 8;
        other[method_at] = 14;
        other[method_at + 1] = 0;
    }
    TestEnv::write_file(path, other);
    auto m = read_package_manifest(path);
    ASSERT_TRUE(m.ok()) << error_of(m);
    EXPECT_EQ(m->id, "j");
}

TEST(SerializeManifest, TwelveMembersInOrder)
{
    Manifest m;
    m.id = "a";
    m.name = "A";
    m.version = "1";
    m.type = "APP";
    m.gradient = { "#1", "#2" };
    m.size = 7;
    EXPECT_EQ(serialize_manifest(m).dump(),
        R"({"id":"a","name":"A","version":"1","type":"APP","gradient":["#1","#2"],"executable":"","size":7,)"
        R"("deps":[],"shortcuts":{"desktop":false,"startMenu":false},"preInstall":"","postInstall":"",)"
        R"("passwordHash":null})");
    m.password_hash = "ab";
    EXPECT_EQ(serialize_manifest(m)["passwordHash"], "ab");
    auto back = manifest_from_ipc(serialize_manifest(m));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), m);
}
