// Customization packs: what an export holds and counts (and leaves out), what a
// preview reads, what an import writes (never outside the custom folder, never
// over what exists unless asked) and how it merges the library, and a pack that
// brings an emptied custom folder back to the same library and files.
#include "core/app.h"
#include "customizations/pack_manifest.h"
#include "customizations/packs.h"
#include "library/library_file.h"
#include "library/library_store.h"
#include "support/foreign_folder.h"
#include "support/link_tree.h"
#include "support/temp_env.h"
#include "support/zip_contents.h"
#include "zip/reader.h"
#include "zip/writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <set>

namespace vendelo::customizations {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test::TempEnv;
using test::zip_entry_names;
using test::zip_entry_text;

// A fixed moment with a millisecond part, so the manifest's createdAt can be compared as exact
// text: 2025-03-14T09:26:53.589+00:00.
const system_clock::time_point pi_day = sys_days(year(2025) / 3 / 14) + 9h + 26min + 53s + 589ms;

// Fields not named here keep the defaults of library::Item. Tests that need more set them on the
// returned copy.
library::Item item(const std::string& id, const std::string& name, std::int64_t added_at)
{
    library::Item out;
    out.id = id;
    out.name = name;
    out.gradient = { "#111111", "#222222" };
    out.install_path = "/games/" + id;
    out.source = "manual";
    out.added_at = added_at;
    return out;
}

std::string velk_text(const library::Settings& settings, const std::vector<library::Item>& items)
{
    auto text = library::library_text(settings, items);
    // EXPECT and not ASSERT, because ASSERT returns without a value and works only in void
    // functions. A failure is recorded and the caller goes on with an empty text.
    EXPECT_TRUE(text.ok()) << text.error().full_text();
    return text.ok() ? *text : std::string();
}

// Entries named with a final "/" are folders.
void write_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The ASSERTs here end only this helper; the calling test continues after a failure. An
    // existing pack at the path is replaced, which lets tests write the same file several times.
    auto writer = zip::Writer::create_file(path);
    ASSERT_TRUE(writer.ok());
    for (const auto& [name, content] : entries) {
        auto status = name.ends_with("/") ? writer->add_directory(name)
                                          : writer->add_bytes(name, std::string_view(content), { zip::Method::Deflate, 6 });
        ASSERT_TRUE(status.ok()) << status.error().full_text();
    }
    // A zip's directory of entries stands at its end, so the file cannot be read as an archive
    // until finish has succeeded.
    ASSERT_TRUE(writer->finish().ok());
}

// Every regular file below `root`: relative path -> content.
std::map<std::string, std::string> files_below(const fs::path& root)
{
    // Contents are kept along with paths, so one comparison shows both stray files and altered
    // ones. Folders are left out, unlike the listing helper of the art tests, and links to folders
    // are not walked into.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // This test follows links, so a link to a file is listed with the content of its target.
        if (entry.is_regular_file())
            out[entry.path().lexically_relative(root).string()] = TempEnv::read(entry.path());
    }
    return out;
}

// Turns a whole library, settings and items in their order, into one string, so that two libraries
// can be compared at once and a mismatch prints readable text.
std::string as_json(const library::LibraryData& data)
{
    Json items = Json::array();
    for (const auto& i : data.items)
        items.push_back(library::serialize_item(i));
    return library::serialize_settings(data.settings).dump() + items.dump();
}

class Packs : public ::testing::Test {
protected:
    // Exports with the fixed time pi_day, so two exports of the same folder carry the same
    // createdAt.
    Status export_to(const fs::path& output, std::optional<std::string> author = std::nullopt,
        std::optional<std::string> description = std::nullopt)
    {
        return export_pack(app.custom_dir(), { output, std::move(author), std::move(description), pi_day });
    }
    // Reads from disk on each call, so a test sees what an import really stored. After a failed
    // load it returns empty data and leaves the failure recorded.
    library::LibraryData library() const
    {
        auto loaded = library::load(app);
        EXPECT_TRUE(loaded.ok());
        return loaded.ok() ? *loaded : library::LibraryData {};
    }
    // The pointer leads into the caller's data, so keep that object in a variable; a pointer into
    // a temporary would dangle. Null means no such id, which the tests assert against before they
    // read a field.
    const library::Item* find_item(const library::LibraryData& data, const std::string& id) const
    {
        for (const auto& i : data.items) {
            if (i.id == id)
                return &i;
        }
        return nullptr;
    }

    // Must stay the first member: app, custom and pack are all initialized from it.
    TempEnv env;
    // The app's folders lie below the temporary root, so no test touches the real user's library.
    App app { platform::Services { AppFolders { env.root() / "localappdata", env.root() / "appdata" } } };
    // Has to name the same folder as app.custom_dir(), since tests put files here and then export
    // or import through the app.
    fs::path custom = env.custom_dir();
    fs::path pack = env.root() / "my.vdkit";
};

TEST_F(Packs, ExportOfAnEmptyOrMissingFolderHoldsOnlyTheManifest)
{
    // Compared byte for byte, which pins the key order, the indentation of two blanks, the absence
    // of a final newline, and that author and description are left out rather than written as
    // null.
    const std::string manifest = "{\n  \"version\": \"1.0.0\",\n  \"createdAt\": \"2025-03-14T09:26:53.589+00:00\",\n"
                                 "  \"counts\": {\n    \"items\": 0,\n    \"assets\": 0,\n    \"sounds\": 0\n  }\n}";
    // The missing folder has to come first, because the second round creates it. That round also
    // exports over the pack of the first.
    for (bool exists : { false, true }) {
        SCOPED_TRACE(exists ? "empty folder" : "no folder");
        if (exists)
            fs::create_directories(custom);
        ASSERT_TRUE(export_to(pack).ok());
        EXPECT_EQ(zip_entry_names(pack), std::vector<std::string> { "manifest.json" });
        EXPECT_EQ(zip_entry_text(pack, "manifest.json"), manifest);
    }
}

TEST_F(Packs, AuthorAndDescriptionAreKeptUnchangedOnlyWhenNotBlank)
{
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> kept;
    };
    // The third value ends in an ideographic space, so blank is meant in the Unicode sense and not
    // just for ASCII. Around real text the blanks are not trimmed: " me " comes back with both.
    const Case cases[] = { { std::nullopt, std::nullopt }, { "", std::nullopt }, { " \t\u3000", std::nullopt },
        { " me ", " me " } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.value_or("<none>"));
        ASSERT_TRUE(export_to(pack, c.given, c.given).ok());
        auto read = preview_pack(pack);
        ASSERT_TRUE(read.ok()) << read.error().full_text();
        EXPECT_EQ(read->author, c.kept);
        EXPECT_EQ(read->description, c.kept);
        // Looks at the written form as well: a dropped value leaves no key at all, not a null one.
        EXPECT_EQ(serialize_export_manifest(*read).contains("author"), c.kept.has_value());
    }
}

TEST_F(Packs, ExportPacksTheTreeButNotMachineLocalFilesAndCountsTopLevelArt)
{
    TempEnv::write(custom / "data.velk", velk_text(library::default_settings(), { item("hk", "HK", 1), item("b", "B", 2) }));
    TempEnv::write(custom / "games" / "hk.mp3", "sound");
    TempEnv::write(custom / "games" / "hk_logo_1.png", "logo");
    TempEnv::write(custom / "games" / "sub" / "x.png", "nested");
    TempEnv::write(custom / "apps" / "a.wav", "sound2");
    // Same folder name one level further down, so the exclusion has to compare the path from the
    // custom folder and not just the last part.
    TempEnv::write(custom / "games" / "downloads" / "keep.png", "kept: only the top downloads is left out");
    // An empty folder has no file to imply it, so only an entry of its own can carry it into the
    // pack.
    fs::create_directories(custom / "empty");
    // Left out:
    TempEnv::write(custom / "icon-cache" / "i.png", "icon");
    TempEnv::write(custom / "catalog.velk", "catalog");
    TempEnv::write(custom / "store.velk", "store");
    TempEnv::write(custom / "store.velk.9-1.tmp", "half a store document");
    TempEnv::write(custom / "downloads" / "big.vdpkg.part", "partial");
    TempEnv::write(custom / "data.velk.lock");
    TempEnv::write(custom / "data.velk.unreadable-20250101T000000Z", "old");
    TempEnv::write(custom / "data.velk.123-4.tmp", "half");

    ASSERT_TRUE(export_to(pack).ok());
    auto read = preview_pack(pack);
    ASSERT_TRUE(read.ok());
    // Two items come from data.velk. The one asset is hk_logo_1.png: sub/x.png and
    // downloads/keep.png are packed too, but they lie deeper than games itself. The sounds are
    // hk.mp3 and a.wav.
    EXPECT_EQ(read->counts, (PackCounts { 2, 1, 2 }));

    auto names = zip_entry_names(pack);
    ASSERT_FALSE(names.empty());
    // The rest is compared without order, but the manifest has to lead.
    EXPECT_EQ(names[0], "manifest.json");
    EXPECT_THAT(names,
        ::testing::UnorderedElementsAre("manifest.json", "custom/data.velk", "custom/games/", "custom/games/hk.mp3",
            "custom/games/hk_logo_1.png", "custom/games/sub/", "custom/games/sub/x.png", "custom/apps/",
            "custom/apps/a.wav", "custom/games/downloads/", "custom/games/downloads/keep.png", "custom/empty/"));
    // A folder's entry comes before its contents.
    auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    // A name that is not found would give names.size(), but the full comparison above has already
    // shown that these names are present.
    EXPECT_LT(at("custom/games/"), at("custom/games/sub/"));
    EXPECT_LT(at("custom/games/sub/"), at("custom/games/sub/x.png"));

    auto reader = zip::Reader::open_file(pack);
    for (const auto& entry : reader->entries()) {
        SCOPED_TRACE(entry.name);
        // In the zip format 0 means stored and 8 means deflated: folders have no data to compress,
        // while files, the manifest included, are deflated.
        EXPECT_EQ(entry.method, entry.is_directory() ? 0 : 8);
        // In a DOS date the day takes the low five bits and the month the next four, with years
        // counted from 1980. So 0x0021 is 1 January 1980, and the time is midnight. Entries carry
        // this fixed date instead of the files' own, which keeps local times out of the pack.
        EXPECT_EQ(entry.dos_date, 0x0021);
        EXPECT_EQ(entry.dos_time, 0);
    }
    EXPECT_EQ(zip_entry_text(pack, "custom/games/sub/x.png"), "nested");
}

TEST_F(Packs, ExportIntoTheCustomFolderDoesNotPackItself)
{
    TempEnv::write(custom / "games" / "a.png", "a");
    // The output lies in the tree being walked and already exists while the walk runs, so the
    // export has to recognize its own file and pass over it.
    fs::path inside = custom / "backup.vdkit";
    ASSERT_TRUE(export_to(inside).ok());
    EXPECT_THAT(zip_entry_names(inside), ::testing::UnorderedElementsAre("manifest.json", "custom/games/", "custom/games/a.png"));
}

// Links in the custom folder are packed as what they name only inside it: a link
// to /etc (here, a folder of the test's own) must not carry what it names away.
TEST_F(Packs, ExportPacksLinksOnlyWhenTheyStayInsideTheCustomFolder)
{
    // The helper also returns what to expect: paths that should be packed, relative to the custom
    // folder, and the log lines for those that should not.
    auto tree = test::make_link_tree(custom, env.root() / "outside");
    ::testing::internal::CaptureStderr();
    auto status = export_to(pack);
    // Ends the capture. The export has to run between its start and this call, or its messages
    // would miss the comparison.
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status.ok()) << status.error().full_text();

    std::vector<std::string> expected { "manifest.json" };
    for (const auto& path : tree.packed)
        expected.push_back("custom/" + path);
    EXPECT_THAT(zip_entry_names(pack), ::testing::UnorderedElementsAreArray(expected));
    // Reached through a link to a folder inside, and stored as ordinary content under the link's
    // own path.
    EXPECT_EQ(zip_entry_text(pack, "custom/to-folder-inside/a.txt"), "inside");
    // An exact match of the log: one expected line for each link left out, and no further output.
    EXPECT_THAT(test::lines_of(log), ::testing::UnorderedElementsAreArray(tree.skipped));
}

TEST_F(Packs, ExportFailures)
{
    // The custom folder exists, so the failure can only come from the output path, whose parent
    // folder is missing and is not created by the export.
    fs::create_directories(custom);
    fs::path nowhere = env.root() / "missing" / "x.vdkit";
    auto status = export_to(nowhere);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "cannot create " + nowhere.string());

    // Without folders from the platform, the app has no custom folder to offer. Its error passes
    // through export_pack unchanged.
    App lost(platform::Services {});
    status = export_pack(lost.custom_dir(), { pack, std::nullopt, std::nullopt });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "unknown path");
}

// The child process gives up its rights, so the parent keeps its own. The group goes first, since
// a process that has dropped the root user may no longer change it. The inner block ends before
// std::_Exit because that call runs no destructors and the temporary folder would stay behind;
// access is restored so that the cleanup can enter it. Exit code 2 means root could not be
// dropped, 1 a wrong answer, 0 the expected error.
TEST(PacksDeathTest, UnlistableFolderFailsToReadCustomDirectory)
{
    // Root lists every folder, so the child gives up root first.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(2);
            std::string error;
            {
                TempEnv env;
                App app(platform::Services { AppFolders { env.root() / "localappdata", {} } });
                TempEnv::write(env.custom_dir() / "games" / "locked" / "x.png", "x");
                fs::permissions(env.custom_dir() / "games" / "locked", fs::perms::none);
                auto status = export_pack(app.custom_dir(), { env.root() / "x.vdkit", std::nullopt, std::nullopt });
                error = status.ok() ? "exported" : status.error().message();
                fs::permissions(env.custom_dir() / "games" / "locked", fs::perms::owner_all);
            }
            std::fprintf(stderr, "error: %s\n", error.c_str());
            std::_Exit(error == "failed to read custom directory" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "error: failed to read custom directory");
}

TEST(CreatedAt, FractionDigitsComeInGroupsOfThreeAsNeeded)
{
    const sys_seconds second = sys_days(year(2025) / 3 / 14) + 9h + 26min + 53s;
    // Trailing zeros are dropped in whole groups only: 500 ms stays .500 rather than .5, and 1 us
    // needs two groups, .000001. A whole second has no fraction at all. The case with nine digits
    // compiles only where system_clock counts in nanoseconds.
    const std::pair<system_clock::time_point, const char*> cases[] = {
        { second, "2025-03-14T09:26:53+00:00" },
        { second + 589ms, "2025-03-14T09:26:53.589+00:00" },
        { second + 500ms, "2025-03-14T09:26:53.500+00:00" },
        { second + 1us, "2025-03-14T09:26:53.000001+00:00" },
        { second + 123456789ns, "2025-03-14T09:26:53.123456789+00:00" },
        { sys_days(year(1999) / 12 / 31) + 23h + 59min + 59s, "1999-12-31T23:59:59+00:00" },
    };
    for (const auto& [time, text] : cases)
        EXPECT_EQ(rfc3339_utc(time), text);
}

TEST_F(Packs, PreviewReadsOnlyTheManifest)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string answer; // the JSON answer, or "error: " + the text
    };
    const std::string counts = R"("counts":{"items":1,"assets":2,"sounds":3})";
    // Unknown keys are dropped and a null description counts as absent, so the answer is shorter
    // than the input. A missing count is an error and not a zero. For broken JSON the parser's
    // wording is not pinned, which "<any>" stands for.
    const Case cases[] = {
        { "no manifest", { { "custom/a.png", "a" } }, "error: not a valid .vdkit (missing manifest.json)" },
        { "a folder of that name", { { "manifest.json/", "" } }, "error: not a valid .vdkit (missing manifest.json)" },
        { "no author, unknown keys, null description",
            { { "manifest.json", R"({"version":"1.0.0","createdAt":"t","extra":[1],"description":null,)" + counts + "}" } },
            R"({"version":"1.0.0","createdAt":"t",)" + counts + "}" },
        { "no counts", { { "manifest.json", R"({"version":"1.0.0","createdAt":"t"})" } }, "error: missing field `counts`" },
        { "a count missing", { { "manifest.json", R"({"version":"1","createdAt":"t","counts":{"items":1,"assets":2}})" } },
            "error: missing field `sounds`" },
        { "not JSON", { { "manifest.json", "{" } }, "error: <any>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_zip(pack, c.entries);
        auto read = preview_pack(pack);
        if (c.answer.starts_with("error: ")) {
            ASSERT_FALSE(read.ok());
            if (c.answer != "error: <any>") {
                EXPECT_EQ("error: " + read.error().message(), c.answer);
            }
        } else {
            ASSERT_TRUE(read.ok()) << read.error().full_text();
            // Written back as compact JSON, so the comparison also covers the key order.
            EXPECT_EQ(serialize_export_manifest(*read).dump(), c.answer);
        }
    }
    // A preview leaves no trace: even the custom folder is not created.
    EXPECT_FALSE(fs::exists(custom));

    auto missing = preview_pack(env.root() / "none.vdkit");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "cannot open " + (env.root() / "none.vdkit").string());
    TempEnv::write(env.root() / "text.vdkit", "not a zip");
    auto text = preview_pack(env.root() / "text.vdkit");
    ASSERT_FALSE(text.ok());
    // Only the start is compared; the detail that follows it may vary.
    EXPECT_THAT(text.error().message(), ::testing::StartsWith("invalid zip archive"));
}

TEST_F(Packs, PreviewIgnoresADamagedEntryBesideTheManifest)
{
    // The damaged entry has to come second, since the offset below is computed for entry 1. 4096
    // equal bytes shrink a lot but still leave enough compressed data to damage.
    write_zip(pack, { { "manifest.json", R"({"version":"1.0.0","createdAt":"t","counts":{"items":0,"assets":0,"sounds":0}})" }, { "custom/a.png", std::string(4096, 'a') } });
    // Flip a byte of the second entry's compressed data.
    auto reader = zip::Reader::open_file(pack);
    // A local zip header has 30 fixed bytes followed by the name and then the data. For
    // custom/a.png, 12 bytes long, this gives the header offset plus 43, the second byte of the
    // data. It relies on the writer adding no extra field after the name.
    auto offset = reader->entry(1).local_header_offset + 30 + reader->entry(1).name.size() + 1;
    std::string bytes = TempEnv::read(pack);
    // XOR with a value other than zero is certain to change the byte, whatever it was.
    bytes[offset] ^= 0x55;
    TempEnv::write(pack, bytes);
    // Shows that the damage is real: the import reads that entry and fails. Without this line the
    // next one would prove nothing.
    ASSERT_FALSE(import_pack(app, pack, true).ok());
    EXPECT_TRUE(preview_pack(pack).ok());
}

TEST_F(Packs, ImportWritesOnlyInsideTheCustomFolder)
{
    // A neighbour of the folders in use, kept empty to show that nothing spilled into it.
    fs::path outside = env.root() / "outside";
    fs::create_directories(outside);
    fs::create_directories(custom);
    write_zip(pack, {
                        { "custom/../evil.txt", "x" },
                        { "custom/C:/x.txt", "x" },
                        { "custom//x.txt", "x" },
                        { "custom/a/../../x.txt", "x" },
                        { "custom/a\\..\\..\\y.txt", "x" },
                        { "/abs.txt", "x" },
                        { "custom/", "" },
                        { "custom/games/", "" },
                        { "custom/games/in.png", "in" },
                        { "custom/DATA.VELK", "written like any file" },
                        { "custom/./data.velk", "not written in place" },
                        { "custom/a/../ok.png", "inner .. stays inside" },
                        { "customs/x.png", "x" },
                    });
    // Refused paths do not make the import fail. They are not reported either: the result below
    // has no skipped figure, so that number is not a count of everything left unwritten.
    auto counts = import_pack(app, pack, false);
    ASSERT_TRUE(counts.ok()) << counts.error().full_text();
    // Written, but only games/in.png is art that a manifest counts.
    EXPECT_EQ(serialize_import_result(*counts).dump(),
        R"({"success":true,"itemsImported":0,"assetsImported":1,"soundsImported":0})");
    EXPECT_TRUE(fs::is_empty(outside));
    // Listed from the temporary root rather than from the custom folder, so a file that escaped to
    // any place below it would show up. The pack itself lies there too and is compared with its
    // own bytes. No data.velk appears, although custom/./data.velk resolves to that name.
    EXPECT_EQ(files_below(env.root()),
        (std::map<std::string, std::string> { { "localappdata/Quorvane/Vendelo/custom/DATA.VELK", "written like any file" },
            { "localappdata/Quorvane/Vendelo/custom/games/in.png", "in" },
            { "localappdata/Quorvane/Vendelo/custom/ok.png", "inner .. stays inside" }, { "my.vdkit", TempEnv::read(pack) } }));
}

// A user who moved custom/games to another disk and linked it back keeps the link: the art
// goes through it. A link to a folder that is not the user's leads nothing there.
TEST_F(Packs, ImportKeepsTheUsersLinksAndWritesOnlyIntoTheirFolders)
{
    fs::path moved = env.root() / "other-disk/games";
    TempEnv::write(moved / "old.png", "mine");
    fs::create_directories(custom);
    fs::create_directory_symlink(moved, custom / "games");
    // False when the folder could not be given to another user. The apps link is then not made,
    // and the pack's apps files go into an ordinary new folder.
    bool foreign = test::make_foreign_folder(env.root() / "theirs");
    if (foreign)
        fs::create_directory_symlink(env.root() / "theirs", custom / "apps");
    write_zip(pack, {
                        { "custom/games/a.png", "a" },
                        { "custom/games/sub/hk.mp3", "sound" },
                        { "custom/games/old.png", "from the pack" },
                        { "custom/apps/x.png", "x" },
                        { "custom/apps/deep/y.png", "y" },
                    });
    auto counts = import_pack(app, pack, false);
    ASSERT_TRUE(counts.ok()) << counts.error().full_text();
    EXPECT_TRUE(fs::is_symlink(custom / "games"));
    EXPECT_EQ(TempEnv::read(moved / "a.png"), "a");
    // The folder sub did not exist before; it is created on the far side of the link.
    EXPECT_EQ(TempEnv::read(moved / "sub/hk.mp3"), "sound");
    // Overwriting is off, and that holds for files reached through a link as well.
    EXPECT_EQ(TempEnv::read(moved / "old.png"), "mine");
    if (!foreign) {
        std::printf("skipped the other user's folder: giving a folder away needs root\n");
        // The two assets are games/a.png and apps/x.png. The nested y.png and hk.mp3 are written
        // without being counted, and old.png was kept.
        EXPECT_EQ(serialize_import_result(*counts).dump(),
            R"({"success":true,"itemsImported":0,"assetsImported":2,"soundsImported":0})");
        return;
    }
    // Both files for apps are skipped, which leaves a.png as the one asset. The kept old.png is
    // not among the skipped: that figure covers entries that may not be written, not ones that
    // already exist.
    EXPECT_EQ(serialize_import_result(*counts).dump(),
        R"({"success":true,"itemsImported":0,"assetsImported":1,"soundsImported":0,"skipped":2})");
    EXPECT_TRUE(fs::is_symlink(custom / "apps"));
    EXPECT_TRUE(fs::is_empty(env.root() / "theirs"));
}

// A pack is art and settings: whatever the Store trusts or this machine made stays out, even
// when a hand-made pack carries it under a disguised name, and the import counts what the
// preview promised.
TEST_F(Packs, ImportTakesOnlyArtAndSettingsAndCountsAsThePreview)
{
    // Three of these are disguised: "./" and "games/.." hide the real place until the path is
    // resolved, and one uses a backslash as separator. The check therefore has to look at the
    // resolved path, not at the entry's text.
    const std::vector<std::string> machine_local = {
        "custom/downloads/x.vdpkg",
        "custom/./downloads/y.vdpkg",
        "custom/games/../store.velk",
        "custom/catalog.velk",
        "custom/icon-cache/x-0123abcd.png",
        "custom/icon-cache\\y-0123abcd.png",
        "custom/data.velk.lock",
        "custom/data.velk.unreadable-20250101T000000Z",
        "custom/data.velk.77-1.tmp",
        "custom/store.velk.77-2.tmp",
    };
    ExportManifest manifest;
    manifest.created_at = "2025-03-14T09:26:53.589+00:00";
    // One item, two assets and one sound, matching the genuine entries below. The planted files
    // are not included, though some of them are png files.
    manifest.counts = { 1, 2, 1 };
    std::vector<std::pair<std::string, std::string>> entries = {
        { "manifest.json", serialize_export_manifest(manifest).dump(2) },
        { "custom/data.velk", velk_text(library::default_settings(), { item("hk", "HK", 1) }) },
        { "custom/games/hk_logo_1.png", "logo" },
        { "custom/games/hk.mp3", "sound" },
        { "custom/apps/tool_icon_1.png", "icon" },
    };
    for (const auto& name : machine_local)
        entries.push_back({ name, "planted" });
    write_zip(pack, entries);

    auto preview = preview_pack(pack);
    ASSERT_TRUE(preview.ok()) << preview.error().full_text();
    // Overwriting is on, so a planted file cannot be held back merely because one of that name
    // exists.
    auto counts = import_pack(app, pack, true);
    ASSERT_TRUE(counts.ok()) << counts.error().full_text();
    EXPECT_EQ((PackCounts { counts->items, counts->assets, counts->sounds }), preview->counts);
    // Each planted entry is reported once. data.velk is not among them, since it is merged and not
    // refused.
    EXPECT_EQ(counts->skipped, machine_local.size());

    auto written = files_below(custom);
    EXPECT_EQ(written.count("data.velk"), 1u);
    // The merge writes this file in its own form, so only its presence is checked.
    written.erase("data.velk");
    // The merge's own lock may stand there, empty; never the pack's.
    EXPECT_EQ(written["data.velk.lock"], "");
    written.erase("data.velk.lock");
    EXPECT_EQ(written, (std::map<std::string, std::string> { { "games/hk_logo_1.png", "logo" }, { "games/hk.mp3", "sound" }, { "apps/tool_icon_1.png", "icon" } }));
}

// What an export leaves behind, it does not count at import either: a whole custom folder
// brought over agrees with its own preview.
TEST_F(Packs, AnExportedFolderImportsAsItsPreviewCounts)
{
    // Each counted kind gets exactly one file, and the cache gets two png files, so counting the
    // cache by mistake would give three assets.
    TempEnv::write(custom / "data.velk", velk_text(library::default_settings(), { item("hk", "HK", 1) }));
    TempEnv::write(custom / "games" / "hk_logo_1.png", "logo");
    TempEnv::write(custom / "apps" / "a.wav", "sound");
    TempEnv::write(custom / "icon-cache" / "a-0123abcd.png", "icon");
    TempEnv::write(custom / "icon-cache" / "b-0123abcd.png", "icon");
    TempEnv::write(custom / "downloads" / "x.vdpkg", "package");
    ASSERT_TRUE(export_to(pack).ok());
    // Clears everything, so whatever stands there afterwards can only have come out of the pack.
    fs::remove_all(custom);

    auto preview = preview_pack(pack);
    ASSERT_TRUE(preview.ok());
    auto counts = import_pack(app, pack, false);
    ASSERT_TRUE(counts.ok()) << counts.error().full_text();
    // Stated as numbers too, because two wrong but equal counts would pass the comparison that
    // follows.
    EXPECT_EQ(preview->counts, (PackCounts { 1, 1, 1 }));
    EXPECT_EQ((PackCounts { counts->items, counts->assets, counts->sounds }), preview->counts);
    EXPECT_FALSE(fs::exists(custom / "icon-cache"));
    EXPECT_FALSE(fs::exists(custom / "downloads"));
}

// Art reached through links: the counts describe what the pack holds, so a link out of the
// custom folder (never packed) counts nothing, one that stays inside counts once, and a
// dangling one neither counts nor fails the export.
TEST_F(Packs, LinkedArtCountsOnlyWhenPacked)
{
    // Of the links made below, one stays inside, two lead out and one leads nowhere. Real files
    // and links are mixed in games so that both kinds are counted by the same pass.
    TempEnv::write(custom / "games" / "own.png", "own");
    TempEnv::write(custom / "library-art" / "shared.png", "shared");
    TempEnv::write(env.root() / "elsewhere" / "far.png", "far");
    TempEnv::write(env.root() / "elsewhere" / "far.mp3", "far sound");
    fs::create_directories(custom / "apps");
    fs::create_symlink(custom / "library-art" / "shared.png", custom / "games" / "inside.png");
    fs::create_symlink(env.root() / "elsewhere" / "far.png", custom / "apps" / "outside.png");
    fs::create_symlink(env.root() / "elsewhere" / "far.mp3", custom / "games" / "outside.mp3");
    fs::create_symlink(custom / "games" / "missing.png", custom / "games" / "dangling.png");
    auto exported = export_to(pack);
    ASSERT_TRUE(exported.ok()) << exported.error().full_text();

    auto preview = preview_pack(pack);
    ASSERT_TRUE(preview.ok());
    // The two assets are games/own.png and games/inside.png. shared.png is packed under
    // library-art as well, but that folder is not one whose art is counted.
    EXPECT_EQ(preview->counts, (PackCounts { 0, 2, 0 }));
    // Removes the links, not the files they name in elsewhere. The target of inside.png goes as
    // well, so the import can only restore it from content stored in the pack.
    fs::remove_all(custom);
    auto counts = import_pack(app, pack, false);
    ASSERT_TRUE(counts.ok()) << counts.error().full_text();
    EXPECT_EQ((PackCounts { counts->items, counts->assets, counts->sounds }), preview->counts);
}

// Adds a library already in place and a pack that collides with it, so that the same import can be
// compared with and without overwriting.
class Merge : public Packs {
protected:
    void SetUp() override
    {
        // Both sides start from the default settings and differ in the language alone, which makes
        // it plain whose settings won.
        library::Settings mine = library::default_settings();
        TempEnv::write(custom / "data.velk", velk_text(mine, { item("hk", "Old HK", 1) }));
        TempEnv::write(custom / "games" / "hk_logo_1.png", "old");
        library::Settings theirs = library::default_settings();
        theirs.language = "de";
        // The item hk and the logo exist on both sides with different values, new1 and n.mp3 exist
        // only in the pack, and the last two entries are of the kind an import does not take.
        write_zip(pack, {
                            { "custom/data.velk", velk_text(theirs, { item("new1", "New one", 5), item("hk", "New HK", 2) }) },
                            { "custom/games/hk_logo_1.png", "new" },
                            { "custom/games/n.mp3", "sound" },
                            { "custom/catalog.velk", "catalog" },
                            { "custom/downloads/x.vdpkg", "package" },
                        });
    }
};

TEST_F(Merge, WithoutOverwriteNothingThatExistsIsReplaced)
{
    auto counts = import_pack(app, pack, false);
    ASSERT_TRUE(counts.ok()) << counts.error().full_text();
    // The item is new1 and the sound n.mp3. The two skipped entries are catalog.velk and the
    // download; the logo that stayed is in neither figure.
    EXPECT_EQ(serialize_import_result(*counts).dump(),
        R"({"success":true,"itemsImported":1,"assetsImported":0,"soundsImported":1,"skipped":2})");
    EXPECT_EQ(TempEnv::read(custom / "games" / "hk_logo_1.png"), "old");
    auto data = library();
    // "en" is the default language, so the pack's "de" was not taken over.
    EXPECT_EQ(data.settings.language, "en");
    ASSERT_NE(find_item(data, "hk"), nullptr);
    EXPECT_EQ(find_item(data, "hk")->name, "Old HK");
    ASSERT_NE(find_item(data, "new1"), nullptr);
    EXPECT_EQ(data.items.size(), 2u);
}

TEST_F(Merge, WithOverwritePackItemsAndSettingsWin)
{
    auto counts = import_pack(app, pack, true);
    ASSERT_TRUE(counts.ok()) << counts.error().full_text();
    // A replaced item counts as imported, which makes two with hk and new1. Skipped stays at two:
    // overwriting does not let those entries in.
    EXPECT_EQ(serialize_import_result(*counts).dump(),
        R"({"success":true,"itemsImported":2,"assetsImported":1,"soundsImported":1,"skipped":2})");
    EXPECT_EQ(TempEnv::read(custom / "games" / "hk_logo_1.png"), "new");
    auto data = library();
    EXPECT_EQ(data.settings.language, "de");
    ASSERT_NE(find_item(data, "hk"), nullptr);
    EXPECT_EQ(find_item(data, "hk")->name, "New HK");
    // Still two: hk was replaced in place of being added a second time.
    EXPECT_EQ(data.items.size(), 2u);
}

TEST_F(Packs, LibraryTextThatIsNotUtf8FailsAndLeavesTheLibrary)
{
    const std::string mine = velk_text(library::default_settings(), { item("hk", "HK", 1) });
    TempEnv::write(custom / "data.velk", mine);
    // The byte 0xff cannot occur in UTF-8. The picture stands before the library so that it is
    // already written when the failure comes.
    write_zip(pack, { { "custom/games/a.png", "a" }, { "custom/data.velk", "items\n  x\n    name \xff\n" } });
    auto counts = import_pack(app, pack, true);
    ASSERT_FALSE(counts.ok());
    EXPECT_EQ(counts.error().message(), "invalid UTF-8 in custom/data.velk");
    // Byte for byte the old text, so the library was not even rewritten. An import has no
    // rollback, but it settles the new library text before it touches the stored one.
    EXPECT_EQ(TempEnv::read(custom / "data.velk"), mine);
    EXPECT_EQ(TempEnv::read(custom / "games" / "a.png"), "a"); // files before the failure stay
}

TEST_F(Packs, LibraryWithoutItemsStillBringsItsSettingsWhenOverwriting)
{
    TempEnv::write(custom / "data.velk", velk_text(library::default_settings(), { item("hk", "HK", 1) }));
    library::Settings theirs = library::default_settings();
    theirs.theme = "midnight";
    write_zip(pack, { { "custom/data.velk", velk_text(theirs, {}) } });
    // With no items to merge, the import must still go on to the settings instead of stopping
    // early.
    auto counts = import_pack(app, pack, true);
    ASSERT_TRUE(counts.ok()) << counts.error().full_text();
    EXPECT_EQ(counts->items, 0u);
    auto data = library();
    EXPECT_EQ(data.settings.theme, "midnight");
    // Overwriting replaces items of the same id. It does not remove those the pack lacks, so hk
    // stays.
    EXPECT_EQ(data.items.size(), 1u);
}

TEST_F(Packs, ExportedPackRestoresAnEmptiedFolderToTheSameLibraryAndFiles)
{
    library::Settings settings = library::default_settings();
    settings.language = "fr";
    // The colon, quotes and hash could be mistaken for syntax in a text format, so the name shows
    // that they survive writing and reading.
    auto hk = item("hk", "Hollow: \"Knight\" # 2", 10);
    hk.version = "1.0";
    // An absolute path. It compares equal afterwards because the folder is restored at the same
    // place.
    hk.logo_path = (custom / "games" / "hk_logo_1.png").string();
    hk.hidden = true;
    TempEnv::write(custom / "data.velk", velk_text(settings, { hk, item("app", "Tool", 3) }));
    TempEnv::write(custom / "games" / "hk_logo_1.png", std::string(300000, 'L'));
    TempEnv::write(custom / "apps" / "app.mp3", "sound");
    // Names beyond ASCII have to pass through the zip unchanged, for a folder as well as for a
    // file.
    TempEnv::write(custom / "Ünïcödé" / "名前.png", "unicode");
    TempEnv::write(custom / "store.velk", "left out");
    TempEnv::write(custom / "downloads" / "partial.part", "left out");
    // Loaded before the export and in the same way as the later result, so anything loading does
    // to the data affects both sides alike.
    auto before = library();
    ASSERT_EQ(before.items.size(), 2u);
    auto files = files_below(custom);
    // Taken from the expected files because an export leaves these two behind.
    files.erase("store.velk");
    files.erase("downloads/partial.part");

    ASSERT_TRUE(export_to(pack, "me").ok());
    fs::remove_all(custom);
    // Into an empty folder nothing is replaced; overwriting brings the settings too.
    auto counts = import_pack(app, pack, true);
    ASSERT_TRUE(counts.ok()) << counts.error().full_text();
    EXPECT_EQ(counts->items, 2u);
    // The whole library is compared, including hidden, version and the order of the items.
    EXPECT_EQ(as_json(library()), as_json(before));
    auto after = files_below(custom);
    // The merge may create this lock file; it is no part of what was exported.
    after.erase("data.velk.lock");
    // data.velk is written again by the merge: compared through the library above.
    files.erase("data.velk");
    after.erase("data.velk");
    EXPECT_EQ(after, files);
}

} // namespace
} // namespace vendelo::customizations
