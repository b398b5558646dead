// g++ 12 reports a false -Wrestrict inside std::string concatenation (GCC bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

#include "app/file_scope.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace vendelo {
namespace {

namespace fs = std::filesystem;

// Works on bytes, so a UTF-8 character becomes one escape per byte: "é" is C3 A9 and gives
// "%C3%A9". The loop variable is unsigned because a negative char would be an invalid argument to
// isalnum and a negative index into hex. "/" is escaped as well, which makes a whole path a single
// component.
std::string encode_component(const std::string& text)
{
    // As the page's encodeURIComponent does.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half of the byte first, then the low half: a space is 0x20, so hex[2] and
            // hex[0] give "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

class FileScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vendelo-scope-" + std::to_string(std::random_device {}()));
        custom = root / "local" / "Quorvane" / "Vendelo" / "custom";
        fs::create_directories(custom / "games");
        fs::create_directories(root / "roaming" / "com.quorvane.vendelo" / "custom");
        fs::create_directories(root / "Desktop");
        // "custom2" starts with the same letters as "custom", so a check that compared only the
        // start of the path text would let its files through.
        fs::create_directories(root / "local" / "Quorvane" / "Vendelo" / "custom2");
        for (const auto& file : { custom / "games" / "logo.png", custom / "games" / "mé 1.png", root / "Desktop" / "x.png",
                 root / "roaming" / "com.quorvane.vendelo" / "custom" / "old.png", root / "local" / "Quorvane" / "Vendelo" / "custom2" / "y.png" })
            std::ofstream(file) << "png";
        // A file reached through "out" has a path below custom while the file itself lies in
        // Desktop. The folders that hold the links must exist first.
        fs::create_directory_symlink(root / "Desktop", custom / "games" / "out");
        fs::create_symlink(custom / "games" / "logo.png", custom / "inside.png");
    }
    void TearDown() override { fs::remove_all(root); }

    FileScope scope() const { return FileScope::for_app(AppFolders { root / "local", root / "roaming" }); }

    fs::path root, custom;
};

// Only whether a path resolves is compared, not what it resolves to. A path that climbs out of
// custom with ".." and comes back is served, while those that end in Desktop are refused, so the
// decision rests on where the path ends up.
TEST_F(FileScopeTest, ServesOnlyFilesInsideTheScope)
{
    auto s = scope();
    struct Case {
        std::string url_path;
        bool served;
    } cases[] = {
        { encode_component((custom / "games" / "logo.png").string()), true },
        { encode_component((custom / "games" / "mé 1.png").string()), true },
        { encode_component((root / "roaming" / "com.quorvane.vendelo" / "custom" / "old.png").string()), true },
        { encode_component((custom / "inside.png").string()), true }, // a link that stays inside
        { encode_component((custom / "games" / ".." / ".." / "custom" / "games" / "logo.png").string()), true },
        { encode_component((root / "Desktop" / "x.png").string()), false },
        { encode_component((custom / ".." / ".." / ".." / ".." / "Desktop" / "x.png").string()), false },
        { encode_component(custom.string()) + "%2F%2E%2E%2F%2E%2E%2F%2E%2E%2F%2E%2E%2FDesktop%2Fx.png", false },
        { encode_component((custom / "games" / "out" / "x.png").string()), false },                            // a link out
        { encode_component((root / "local" / "Quorvane" / "Vendelo" / "custom2" / "y.png").string()), false }, // sibling prefix
        { encode_component((custom / "games").string()), false },                                              // a folder
        { encode_component((custom / "games" / "missing.png").string()), false },
        { encode_component((custom / "games" / "logo.png").string()) + "%00", false },
        { "games%2Flogo.png", false }, // relative
        { "%ZZ", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.resolve_url_path(c.url_path).has_value(), c.served) << c.url_path;
    // The path the page built also arrives with a leading slash.
    EXPECT_TRUE(s.resolve_url_path("/" + encode_component((custom / "games" / "logo.png").string())).has_value());
}

// Adds the parts around the path: scheme and host have to match, and a query or fragment does not
// count towards the file name. An encoded "%3F" is not taken as the start of a query, so that case
// asks for a file called "logo.png?v=2", which does not exist.
TEST_F(FileScopeTest, WholeAddressesOfTheFileProtocol)
{
    auto s = scope();
    std::string logo = encode_component((custom / "games" / "logo.png").string());
    struct Case {
        std::string uri;
        bool served;
    } cases[] = {
        { "vendelo-asset://localhost/" + logo, true },
        { "vendelo-asset://localhost/" + logo + "?v=2", true },    // a cache-buster
        { "vendelo-asset://localhost/" + logo + "#t=10", true },   // a media fragment
        { "vendelo-asset://localhost/" + logo + "%3Fv=2", false }, // an encoded "?" is part of the name
        { "vendelo-asset://otherhost/" + logo, false },
        { "vendelo-app://localhost/" + logo, false },
        { "vendelo-asset://localhost", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.resolve_asset_url(c.uri).has_value(), c.served) << c.uri;
}

TEST(RangeHeader, Forms)
{
    // Positions count from zero and the last one is inclusive. With 1000 bytes, "bytes=-100" means
    // the final 100, so 1000 - 100 = 900 up to 999. A suffix longer than the file starts at 0, and
    // an end past the file is cut to 999.
    struct Case {
        const char* header;
        std::uint64_t size;
        // Empty for a header that is not taken as a range; satisfiable is false for a well-formed
        // one that starts beyond the data, such as byte 1000 of 1000 or byte 0 of an empty file.
        std::optional<ByteRange> range;
    } cases[] = {
        { "bytes=0-99", 1000, ByteRange { 0, 99, true } },
        { "bytes=900-", 1000, ByteRange { 900, 999, true } },
        { "bytes=-100", 1000, ByteRange { 900, 999, true } },
        { "bytes=-5000", 1000, ByteRange { 0, 999, true } },
        { "bytes=990-2000", 1000, ByteRange { 990, 999, true } },
        { "bytes=1000-", 1000, ByteRange { 0, 0, false } },
        { "bytes=0-0", 0, ByteRange { 0, 0, false } },
        { "bytes=5-1", 1000, std::nullopt },
        { "bytes=0-1,5-6", 1000, std::nullopt },
        { "items=0-1", 1000, std::nullopt },
        { "bytes=a-b", 1000, std::nullopt },
    };
    for (const auto& c : cases) {
        auto range = parse_range_header(c.header, c.size);
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.header;
        // Both sides are empty here, as the assertion above compared them, and dereferencing an
        // empty optional is undefined.
        if (!range)
            continue;
        EXPECT_EQ(range->first, c.range->first) << c.header;
        EXPECT_EQ(range->last, c.range->last) << c.header;
        EXPECT_EQ(range->satisfiable, c.range->satisfiable) << c.header;
    }
}

// The extension decides, in either letter case, and an unknown one gets the generic binary type.
// Browsers refuse module scripts without a JavaScript type, so the .js answer decides whether such
// code runs.
TEST(ContentTypes, ModuleScriptsAndMedia)
{
    EXPECT_EQ(content_type_for("/assets/index-abc.js"), "text/javascript");
    EXPECT_EQ(content_type_for("/index.html"), "text/html");
    EXPECT_EQ(content_type_for("/a/B.PNG"), "image/png");
    EXPECT_EQ(content_type_for("/sounds/x.mp3"), "audio/mpeg");
    EXPECT_EQ(content_type_for("/assets/icons-1a2b3c4d.otf"), "font/otf");
    EXPECT_EQ(content_type_for("/x.unknown"), "application/octet-stream");
}

} // namespace
} // namespace vendelo
