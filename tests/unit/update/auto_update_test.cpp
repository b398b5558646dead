// The Store auto-update's walk over the library with every step replaced: which items
// are downloaded and installed, in which order, with which options, and the one line a
// failed installation leaves.
#include "update/store_auto_update.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace vendelo::update {
namespace {

namespace fs = std::filesystem;

// Builds one entry of the Store document. Indentation carries the structure: two spaces for the
// id, four for its fields, six for the list. An empty digest leaves the sha256 line out
// altogether, which the download step later logs as "-".
std::string store_entry(const std::string& id, const std::string& version, const std::string& sha = "")
{
    return "  " + id + "\n    name \"" + id + "\"\n    type GAME\n    gradient\n      - \"#000000\"\n      - \"#ffffff\"\n    package \"vendelo/packages/" + id + ".vdpkg\"\n    version \"" + version
        + "\"\n" + (sha.empty() ? "" : "    sha256 \"" + sha + "\"\n");
}

// Gives an item that passes every condition of the walk: from the Store, installed, with automatic
// updates on. A test switches off one field to show that this field alone excludes the item.
library::Item store_item(const std::string& id, const std::string& version, const std::string& program)
{
    library::Item item;
    item.id = id;
    item.source = "store";
    item.installed = true;
    item.auto_update = true;
    item.version = version;
    item.install_path = program;
    return item;
}

// Replaces each step of the walk with a recording or scripted one. The lambdas read the fields
// when they are called, so a test can fill them in after construction. They capture this, so a
// Walk must stay where it was built: a copy's steps would still refer to the original.
struct Walk {
    Walk()
    {
        // Notes the requested delay and returns at once, so the test can check it without waiting.
        steps.wait = [this](std::chrono::milliseconds delay) { waited = delay; };
        steps.settings_read = [this] { return settings_read; };
        steps.signed_in = [this] { return signed_in; };
        steps.store_text = [this]() -> std::optional<std::string> {
            // Counts attempts, including those that return no document, so a test can tell "never
            // asked" from "asked and got nothing".
            ++fetches;
            return store;
        };
        steps.load_library = [this]() -> Result<library::LibraryData> {
            ++loads;
            return library;
        };
        steps.recorded_folder = [this](const std::string& id) -> std::optional<fs::path> {
            if (auto it = recorded.find(id); it != recorded.end())
                return it->second;
            return std::nullopt;
        };
        // The default empty path equals no real program path, so nothing counts as running until a
        // test names one.
        steps.running = [this](const fs::path& program) { return program == running; };
        steps.download = [this](const store::DownloadArgs& args) -> Result<fs::path> {
            // Logged before the failure is decided, so a refused download still appears in calls.
            // A missing digest is written as "-" to keep it visible.
            calls.push_back("download " + args.id + " " + args.package + " " + args.sha256.value_or("-"));
            if (args.id == failing_download)
                return Error("not authenticated");
            return fs::path("/downloads/" + args.id + ".vdpkg");
        };
        steps.install = [this](const installer::InstallOptions& options) -> Status {
            calls.push_back("install " + options.vdpkg_path + " into " + options.install_path + (options.shortcuts_desktop ? " desktop" : "")
                + (options.shortcuts_start_menu ? " menu" : "") + (options.password ? " password" : "") + (options.auto_update ? " auto" : ""));
            // Searching for an empty string succeeds at position 0, so without the second
            // condition every installation would fail when no failure was asked for.
            if (options.vdpkg_path.find(failing_install) != std::string::npos && !failing_install.empty())
                return Error("Incorrect password");
            return {};
        };
        steps.log = [this](const std::string& line) { lines.push_back(line); };
        steps.bucket_origin = "https://bucket";
    }

    AutoUpdateSteps steps;
    bool settings_read = true;
    bool signed_in = true;
    std::optional<std::string> store = "games\n";
    library::LibraryData library;
    fs::path running;
    std::map<std::string, fs::path> recorded;
    std::string failing_download, failing_install;
    std::chrono::milliseconds waited { 0 };
    int fetches = 0, loads = 0;
    std::vector<std::string> calls, lines;
};

// Each item but the first two fails one condition. The library lists unversioned before newer
// while the Store lists them the other way round, so the order of the calls shows which list
// drives the walk.
TEST(StoreAutoUpdate, UpdatesOnlyOutOfDateStoreItemsThatAreNotRunningInLibraryOrder)
{
    Walk w;
    // Versions compare part by part as numbers: 1.10 beats 1.9, though as text it would be lower,
    // and 1.2 equals 1.2.0. The second "twice" entry offers 9.0, but the empty version in the
    // first one settles the matter.
    w.store = "games\n" + store_entry("newer", "1.10", "abc") + store_entry("same", "1.2") + store_entry("unversioned", "0.1")
        + store_entry("blank", "") + store_entry("twice", "") + store_entry("busy", "2.0") + store_entry("manual", "9.0")
        + store_entry("off", "9.0") + store_entry("gone", "9.0") + store_entry("Case", "9.0") + "apps\n" + store_entry("twice", "9.0");
    // These three have 9.0 waiting in the Store, so the version cannot be what holds them back;
    // each differs from an eligible item in one field.
    auto manual = store_item("manual", "1.0", "/apps/manual/run");
    manual.source = "";
    auto off = store_item("off", "1.0", "/apps/off/run");
    off.auto_update = false;
    auto gone = store_item("gone", "1.0", "/apps/gone/run");
    gone.installed = false;
    w.library.items = {
        store_item("unversioned", "", "/apps/unversioned/bin/run"), // an empty version always updates
        store_item("newer", "1.9", "/apps/newer/bin/run"),          // its folder as recorded
        store_item("same", "1.2.0", "/apps/same/run"),              // not newer
        store_item("blank", "1.0", "/apps/blank/run"),              // the Store's version is empty
        store_item("twice", "1.0", "/apps/twice/run"),              // only the first entry counts
        store_item("busy", "1.0", "/apps/busy/run"),                // running
        store_item("case", "1.0", "/apps/case/run"),                // ids match exactly
        store_item("missing", "1.0", "/apps/missing/run"),          // no entry
        manual,
        off,
        gone,
    };
    w.running = "/apps/busy/run";
    // The recorded folder wins over the program's own: /apps/newer is used, not /apps/newer/bin.
    // The unversioned item has no record and falls back to its program's folder.
    w.recorded["newer"] = "/apps/newer";
    auto_update_store_items(w.steps);

    EXPECT_EQ(w.waited, std::chrono::seconds(8));
    // The install lines end in "auto" alone: the update keeps automatic updates on and asks for no
    // shortcuts and no password.
    EXPECT_EQ(w.calls, (std::vector<std::string> {
                           "download unversioned vendelo/packages/unversioned.vdpkg -",
                           "install /downloads/unversioned.vdpkg into /apps/unversioned/bin auto",
                           "download newer vendelo/packages/newer.vdpkg abc",
                           "install /downloads/newer.vdpkg into /apps/newer auto",
                       }));
    EXPECT_TRUE(w.lines.empty());
}

// A failed download is passed over in silence and a failed installation leaves one line; neither
// stops the items after it.
TEST(StoreAutoUpdate, OnlyAFailedInstallationLeavesALineAndTheWalkGoesOn)
{
    Walk w;
    w.store = "games\n" + store_entry("one", "2.0") + store_entry("two", "2.0") + store_entry("three", "2.0");
    w.library.items = { store_item("one", "1.0", "/a/one/run"), store_item("two", "1.0", "/a/two/run"), store_item("three", "1.0", "/a/three/run") };
    w.failing_download = "one";
    w.failing_install = "two";
    auto_update_store_items(w.steps);
    EXPECT_EQ(w.lines, (std::vector<std::string> { "auto-update failed for two: Incorrect password" }));
    // One download for the first item, which fails before any installation, then a download and an
    // installation each for the other two: 1 + 2 + 2 = 5.
    ASSERT_EQ(w.calls.size(), 5u);
    EXPECT_EQ(w.calls.back(), "install /downloads/three.vdpkg into /a/three auto");
}

// The library holds an item that would be updated, so the empty call list is due to the early exit
// and not to a lack of work.
TEST(StoreAutoUpdate, GivesUpQuietlyBeforeTheLibraryWhenThereIsNothingToGoOn)
{
    struct Case {
        const char* what;
        bool settings_read;
        bool signed_in;
        std::optional<std::string> store;
        // Shows how far the walk got: 0 means it stopped before asking for the document, 1 that it
        // asked and could not use the answer.
        int fetches;
    };
    const Case cases[] = {
        { "settings not read from the user's file", false, true, "games\n" + store_entry("one", "2.0"), 0 },
        { "signed out", true, false, "games\n" + store_entry("one", "2.0"), 0 },
        { "no Store document", true, true, std::nullopt, 1 },
        { "an error page", true, true, "<html>500 Internal Server Error</html>", 1 },
        { "no groups", true, true, "categories\n  - \"Indie\"\n", 1 },
    };
    for (const auto& c : cases) {
        Walk w;
        w.settings_read = c.settings_read;
        w.signed_in = c.signed_in;
        w.store = c.store;
        w.library.items = { store_item("one", "1.0", "/a/one/run") };
        auto_update_store_items(w.steps);
        EXPECT_EQ(w.fetches, c.fetches) << c.what;
        // The library is not even loaded, so these checks have to come before it in the walk.
        EXPECT_EQ(w.loads, 0) << c.what;
        EXPECT_TRUE(w.calls.empty() && w.lines.empty()) << c.what;
    }
}

// The stored program path may name a folder or a file. An existing folder is used as it is;
// otherwise the answer is the parent folder.
TEST(StoreAutoUpdate, InstallsIntoTheFolderTheItemUses)
{
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // and not a literal.
    std::string pattern = (fs::temp_directory_path() / "vendelo-auto-XXXXXX").string();
    fs::path root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "tool");
    // The temporary stream closes at the end of the statement, so the file exists before the
    // checks below.
    std::ofstream(root / "tool" / "run") << "x";
    EXPECT_EQ(install_folder_of((root / "tool").string()), (root / "tool").string()); // a package without an executable
    EXPECT_EQ(install_folder_of((root / "tool" / "run").string()), (root / "tool").string());
    // Nothing exists at this path, so it is treated like a file and its parent is returned.
    EXPECT_EQ(install_folder_of("/gone/folder/run"), "/gone/folder");
    // A bare name has no parent. Returning it unchanged avoids an empty install folder.
    EXPECT_EQ(install_folder_of("run"), "run");
    fs::remove_all(root);
}

} // namespace
} // namespace vendelo::update
