// Building packages: entry order and metadata, the manifest.velk text and values
// that only survive quoted or as blocks, the payload size, the failures and what
// they leave, and a package that reads back and installs to the tree it came from.
#include "installer/install.h"
#include "installer/manifest.h"
#include "installer/package_builder.h"
#include "installer/password.h"
#include "platform/registry_store.h"
#include "platform/shell_links.h"
#include "support/link_tree.h"
#include "support/temp_env.h"
#include "support/zip_contents.h"
#include "zip/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <random>

namespace vendelo::installer {
namespace {

namespace fs = std::filesystem;
using test::TempEnv;

Manifest sample_manifest()
{
    Manifest m;
    m.id = "com.test.game";
    m.name = "Test Game";
    m.version = "v1";
    m.type = "GAME";
    m.gradient = { "#112233", "#445566" };
    m.executable = "bin/game";
    m.shortcuts = { true, false };
    return m;
}

// Relative path -> content, or "<folder>" for folders.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        auto relative = entry.path().lexically_relative(root).string();
        out[relative] = entry.is_directory() ? "<folder>" : TempEnv::read(entry.path());
    }
    return out;
}

class Builder : public ::testing::Test {
protected:
    Status pack(const Manifest& manifest, std::optional<std::string> password = std::nullopt)
    {
        return pack_package({ source.string(), output.string(), manifest, std::move(password) });
    }
    std::vector<std::string> entry_names() const { return test::zip_entry_names(output); }
    std::string manifest_text() const { return test::zip_entry_text(output, "manifest.velk"); }

    TempEnv env;
    fs::path source = env.root() / "source";
    fs::path output = env.root() / "out.vdpkg";
};

TEST_F(Builder, EntriesComeFoldersFirstWithFixedDatesModesAndMethods)
{
    TempEnv::write(source / "a" / "b.txt", "hello");
    ASSERT_TRUE(pack(sample_manifest()).ok());

    auto reader = zip::Reader::open_file(output);
    ASSERT_TRUE(reader.ok());
    ASSERT_EQ(reader->entry_count(), 3u);
    struct Expect {
        const char* name;
        std::uint16_t method;
        std::uint32_t mode;
    };
    const Expect expected[] = { { "files/a/", 0, 040755 }, { "files/a/b.txt", 93, 0100644 }, { "manifest.velk", 93, 0100644 } };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& entry = reader->entry(i);
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entry.name, expected[i].name);
        EXPECT_EQ(entry.method, expected[i].method);
        EXPECT_EQ(entry.external_attributes >> 16, expected[i].mode);
        EXPECT_EQ(entry.dos_date, 0x0021);
        EXPECT_EQ(entry.dos_time, 0);
    }
    EXPECT_EQ(test::zip_entry_text(output, "files/a/b.txt"), "hello");
}

TEST_F(Builder, ManifestTextFollowsTheFormatLineByLine)
{
    struct Case {
        const char* what;
        std::vector<std::string> deps;
        std::optional<std::string> caller_hash;
        std::optional<std::string> password;
        std::string tail; // the lines after "deps"
    };
    const std::string pw_hash = sha256_hex("pw").value();
    const Case cases[] = {
        { "no deps, no password", {}, std::nullopt, std::nullopt, "shortcuts\n  desktop true\n  start_menu false\n" },
        { "deps in order", { "vcredist", "dotnet" }, std::nullopt, std::nullopt,
            "  - vcredist\n  - dotnet\nshortcuts\n  desktop true\n  start_menu false\n" },
        { "caller's hash kept without a password", {}, "abc", std::nullopt,
            "shortcuts\n  desktop true\n  start_menu false\npassword_hash \"abc\"\n" },
        { "password replaces the caller's hash", {}, "abc", "pw",
            "shortcuts\n  desktop true\n  start_menu false\npassword_hash \"" + pw_hash + "\"\n" },
        { "an empty password is still a password", {}, std::nullopt, "",
            "shortcuts\n  desktop true\n  start_menu false\npassword_hash \"" + sha256_hex("").value() + "\"\n" },
    };
    fs::create_directories(source);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manifest m = sample_manifest();
        m.deps = c.deps;
        m.password_hash = c.caller_hash;
        m.size = 999; // replaced by the payload's size
        ASSERT_TRUE(pack(m, c.password).ok());
        EXPECT_EQ(entry_names(), std::vector<std::string> { "manifest.velk" });
        EXPECT_EQ(manifest_text(),
            "id com.test.game\nname Test Game\nversion v1\ntype GAME\nexecutable bin/game\nsize 0\n"
            "pre_install \npost_install \ngradient\n  - \"#112233\"\n  - \"#445566\"\ndeps\n"
                + c.tail);
        auto read = read_package_manifest(output);
        ASSERT_TRUE(read.ok()) << read.error().full_text();
        EXPECT_EQ(read->password_hash, c.password ? sha256_hex(*c.password).value() : c.caller_hash);
    }
}

// Texts velk would read as other kinds, cut at a comment, or spill over lines
// when written plainly come back unchanged.
TEST_F(Builder, AwkwardValuesReadBackUnchanged)
{
    Manifest m = sample_manifest();
    m.id = "2048";
    m.name = "true";
    m.version = "1.0";
    m.type = "null\nid injected";
    m.executable = "Game # 2/run.exe";
    m.pre_install = "Write-Host 'one'\nif ($true) {\n    Write-Host \"two // three\"\n}";
    m.post_install = "  lead and trail  ";
    m.deps = { "1.2", "x", "true", "", "|", "a\"b" };
    m.gradient = { "#fc4c44", "" };
    fs::create_directories(source);
    ASSERT_TRUE(pack(m).ok());
    auto read = read_package_manifest(output);
    ASSERT_TRUE(read.ok()) << read.error().full_text();
    EXPECT_EQ(*read, m);
}

TEST_F(Builder, ValuesNoFormCarriesAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        void (*change)(Manifest&);
        const char* key;
    };
    const Case cases[] = {
        { "blank line in a script", [](Manifest& m) { m.pre_install = "a\n\nb"; }, "pre_install" },
        { "comment line in a script", [](Manifest& m) { m.post_install = "a\n# note\nb"; }, "post_install" },
        { "block comment marker", [](Manifest& m) { m.post_install = "a\n###\nb"; }, "post_install" },
        { "comment in a colour", [](Manifest& m) { m.gradient[1] = "#111 # x"; }, "gradient" },
        { "comment in a dependency", [](Manifest& m) { m.deps = { "a # b" }; }, "deps" },
        { "empty hash reads back as none", [](Manifest& m) { m.password_hash = ""; }, "password_hash" },
    };
    TempEnv::write(source / "x.txt", "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manifest m = sample_manifest();
        c.change(m);
        auto status = pack(m);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message(), std::string("manifest field ") + c.key + " cannot be written to manifest.velk unchanged");
        EXPECT_FALSE(fs::exists(output));
    }
}

TEST_F(Builder, SizeIsTheSumOfThePayloadAndEveryPayloadReadsBackByteForByte)
{
    std::mt19937 random(7);
    std::string noise(100 * 1024, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random());
    TempEnv::write(source / "empty.bin", "");
    TempEnv::write(source / "one.bin", "1");
    TempEnv::write(source / "d" / "noise.bin", noise);
    // Large enough to be compressed in several parts at once where there are threads.
    std::string parts;
    while (parts.size() < 9 * 1024 * 1024)
        parts += std::to_string(random()) + (parts.size() % 7 == 0 ? "\n" : " ");
    TempEnv::write(source / "d" / "parts.txt", parts);
    Manifest m = sample_manifest();
    m.size = 5;
    ASSERT_TRUE(pack(m).ok());

    auto read = read_package_manifest(output);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->size, noise.size() + 1 + parts.size());
    EXPECT_EQ(test::zip_entry_text(output, "files/d/parts.txt"), parts);
    EXPECT_EQ(test::zip_entry_text(output, "files/d/noise.bin"), noise);
    EXPECT_EQ(test::zip_entry_text(output, "files/one.bin"), "1");
    EXPECT_EQ(test::zip_entry_text(output, "files/empty.bin"), "");
}

TEST_F(Builder, FailuresLeaveWhatTheyWrote)
{
    // A missing source: an empty, closed archive stays.
    auto status = pack(sample_manifest());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "failed to read directory");
    auto reader = zip::Reader::open_file(output);
    ASSERT_TRUE(reader.ok()) << reader.error().full_text();
    EXPECT_EQ(reader->entry_count(), 0u);

    fs::create_directories(source);
    fs::path nowhere = env.root() / "missing" / "out.vdpkg";
    status = pack_package({ source.string(), nowhere.string(), sample_manifest(), std::nullopt });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "cannot create " + nowhere.string());
}

TEST_F(Builder, FileOverFourGibibytesIsRefusedBeforeItIsRead)
{
    TempEnv::write(source / "a.txt", "a");
    TempEnv::write(source / "big" / "huge.bin");
    // Sparse: nothing is really written, and the builder refuses it by its size.
    fs::resize_file(source / "big" / "huge.bin", 0x100000000ull);
    auto status = pack(sample_manifest());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "Large file option has not been set");
    auto names = entry_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "files/big/huge.bin"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "manifest.velk"), 0);
    EXPECT_LT(fs::file_size(output), 1024u * 1024u);
}

TEST_F(Builder, OutputInsideTheSourceIsNotPacked)
{
    TempEnv::write(source / "a" / "b.txt", "b");
    fs::path inside = source / "self.vdpkg";
    ASSERT_TRUE(pack_package({ source.string(), inside.string(), sample_manifest(), std::nullopt }).ok());
    output = inside;
    auto names = entry_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "files/self.vdpkg"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "files/a/b.txt"), 1);
}

// A link is packed as what it names only inside the source; the rest are left
// out, one stderr line each, and never fail the build.
TEST_F(Builder, LinksArePackedOnlyWhenTheyStayInsideTheSource)
{
    auto tree = test::make_link_tree(source, env.root() / "outside");
    ::testing::internal::CaptureStderr();
    auto status = pack(sample_manifest());
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.ok()) << status.error().full_text();

    std::vector<std::string> expected;
    for (const auto& path : tree.packed)
        expected.push_back("files/" + path);
    expected.push_back("manifest.velk");
    EXPECT_THAT(entry_names(), ::testing::UnorderedElementsAreArray(expected));
    EXPECT_EQ(test::zip_entry_text(output, "files/to-file-inside"), "inside");
    EXPECT_EQ(test::zip_entry_text(output, "files/to-folder-inside/a.txt"), "inside");
    EXPECT_EQ(read_package_manifest(output)->size, 3 * std::string("inside").size());
    EXPECT_THAT(test::lines_of(log), ::testing::UnorderedElementsAreArray(tree.skipped));
}

TEST_F(Builder, NamesThatAreNotUtf8GetReplacementCharacters)
{
    TempEnv::write(source / "ok.txt", "");
    TempEnv::write(source / "bad\xff.txt", "");
    ASSERT_TRUE(pack(sample_manifest()).ok());
    auto names = entry_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "files/bad\xEF\xBF\xBD.txt"), 1);
}

TEST(PackOptionsJson, ReadsTheRecordAndLeavesMissingManifestMembersToTheBridge)
{
    Json manifest = serialize_manifest(sample_manifest());
    Json opts = { { "sourceDir", "/s" }, { "outputPath", "/o.vdpkg" }, { "manifest", manifest }, { "password", nullptr } };
    auto read = read_json<PackOptions>(opts);
    ASSERT_TRUE(read.ok()) << read.error().full_text();
    EXPECT_EQ(read->source_dir, "/s");
    EXPECT_EQ(read->output_path, "/o.vdpkg");
    EXPECT_EQ(read->manifest, sample_manifest());
    EXPECT_FALSE(read->password.has_value());

    opts["password"] = "";
    EXPECT_EQ(read_json<PackOptions>(opts)->password, std::optional<std::string>(""));

    opts["manifest"].erase("name");
    auto missing = read_json<PackOptions>(opts);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "missing field `name`");
}

class NoLinks final : public platform::ShellLinks {
public:
    Status create_shortcuts(const std::string&, const std::string&, bool, bool) override { return {}; }
    Status write_uninstall_shortcut(const std::string&, const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }
    Status remove_shortcuts(const std::string&) override { return {}; }
    std::optional<fs::path> start_menu_shortcut_path(const std::string&) const override { return std::nullopt; }
};

TEST_F(Builder, PackageInstallsToTheTreeItWasBuiltFrom)
{
    TempEnv::write(source / "bin" / "game", "#!/bin/sh\n");
    TempEnv::write(source / "Ünïcödé 名前" / "日本語.txt", "こんにちは");
    TempEnv::write(source / ".hidden", "h");
    TempEnv::write(source / "deep" / "er" / "est" / "leaf.dat", std::string(70000, 'x'));
    fs::create_directories(source / "empty");
    fs::create_directories(source / "deep" / "empty too");
    Manifest m = sample_manifest();
    m.version = "2.0";
    m.shortcuts = {};
    ASSERT_TRUE(pack(m, "secret").ok());

    auto read = read_package_manifest(output);
    ASSERT_TRUE(read.ok()) << read.error().full_text();
    EXPECT_EQ(read->version, "2.0");

    App app(platform::Services { .folders = { env.root() / "localappdata", env.root() / "appdata" },
        .registry = std::make_shared<platform::RegistryStore>(env.root() / "registry"),
        .links = std::make_shared<NoLinks>() });
    app.set_executable_path(env.root() / "opt" / "vendelo");
    InstallEnvironment environment;
    fs::path installed = env.root() / "installed";
    InstallOptions install { output.string(), installed.string(), false, false, "secret", false };
    auto status = install_package(app, install, environment);
    ASSERT_TRUE(status.ok()) << status.error().full_text();
    EXPECT_EQ(snapshot(installed), snapshot(source));
}

} // namespace
} // namespace vendelo::installer
