// The library, catalog and launch commands through the command table: main
// paths, errors, events after the lock, and concurrent edits losing nothing.
#include "core/app.h"
#include "commands/command_table.h"
#include "commands/catalog.h"
#include "commands/launch.h"
#include "commands/library.h"
#include "library/library_file.h"
#include "library/library_store.h"
#include "library/start_state.h"
#include "support/file_size_limit.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace vendelo {
namespace {

using test::TempEnv;
namespace fs = std::filesystem;

// Records events and whether the library lock was free when each came.
class RecordingSink final : public EventSink {
public:
    explicit RecordingSink(App& app) : m_app(app) {}
    void emit(std::string_view name, const Json& payload) override
    {
        // try_lock does not wait, so a lock held by another thread is recorded as false instead of
        // stalling the emit. The flag only tells something about the emitter when no other edit is
        // running, because a second edit could be the one holding the lock.
        bool free = m_app.library_mutex().try_lock();
        if (free)
            m_app.library_mutex().unlock();
        // Events can arrive from several threads. The library lock has been given back by now, so
        // the sink does not hold both locks at once.
        std::lock_guard lock(m_mutex);
        events.push_back({ std::string(name), payload, free });
    }
    struct Event {
        std::string name;
        Json payload;
        bool lock_free;
    };
    std::vector<Event> snapshot()
    {
        // Returns a copy, so a test can look through the events without holding m_mutex.
        std::lock_guard lock(m_mutex);
        return events;
    }

private:
    App& m_app;
    std::mutex m_mutex;
    std::vector<Event> events;
};

// Alpha is found through a file and Beta through a folder. The fixture creates both under Program
// Files, so a fresh library lists two titles before a test adds its own. The indentation is part
// of the format.
const char* two_titles_catalog =
    "games\n"
    "  alpha\n    name Alpha\n    type GAME\n    gradient\n      - \"#000001\"\n      - \"#000002\"\n    paths\n      - \"{pf}/Alpha/alpha.exe\"\n"
    "apps\n"
    "  beta\n    name Beta\n    type APP\n    gradient\n      - \"#000003\"\n      - \"#000004\"\n    paths\n      - \"{pf}/Beta\"\n";

// Each test gets its own folders, app, command table and sink, and drives the commands by name
// with JSON text, as a window labelled "main" would. Tests then compare three views: the answer,
// the library read back, and the text of data.velk.
class Commands : public testing::Test {
protected:
    Commands()
        : app(platform::Services { .folders = { env.root() / "localappdata", env.root() / "appdata" } })
    {
        register_library_commands(table);
        register_catalog_commands(table);
        register_launch_commands(table);
        sink = std::make_shared<RecordingSink>(app);
        app.set_event_sink(sink);
        // The catalog and the two installed titles are in place before the first command runs, so
        // that the first get_library already detects them.
        TempEnv::write(env.custom_dir() / "catalog.velk", two_titles_catalog);
        TempEnv::write(env.drive_c() / "Program Files/Alpha/alpha.exe");
        fs::create_directories(env.drive_c() / "Program Files/Beta");
    }

    // Turns the callback answer into a return value. The handler may answer inside dispatch or
    // later from another thread: the predicate is checked before the first wait, so an early
    // answer is not missed. The state is local to the call, which lets several threads use this at
    // once.
    Result<Json> call(const std::string& name, const std::string& args = "{}")
    {
        // The parser keeps repeated keys, so the arguments reach the command as they were written.
        auto json = parse_json_keeping_duplicates(args);
        EXPECT_TRUE(json.ok());
        std::optional<Result<Json>> answer;
        std::mutex m;
        std::condition_variable cv;
        table.dispatch(app, "main", name, json.value(), [&](Result<Json> r) {
            std::lock_guard lock(m);
            answer.emplace(std::move(r));
            // Notifying with the mutex held keeps the waiting call from returning, and destroying
            // cv, before notify_all is done.
            cv.notify_all();
        });
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::minutes(5), [&] { return answer.has_value(); });
        // A command that does not answer becomes an ordinary error, so the test fails instead of
        // hanging.
        if (!answer)
            return Error("no answer");
        return std::move(*answer);
    }

    Json library()
    {
        auto result = call("get_library");
        EXPECT_TRUE(result.ok());
        return result.ok() ? result.value() : Json();
    }

    // The default path is the same for each id, and the load lists only one of several items that
    // share an install path. Tests that need more than one item listed must pass different paths.
    static std::string item_json(const std::string& id, const std::string& path = "/x/y.bin")
    {
        Json item = { { "id", id }, { "name", "Item " + id }, { "type", "APP" }, { "gradient", { "#111111", "#222222" } },
            { "installPath", path }, { "addedAt", 1000 } };
        Json args = Json::object();
        args["item"] = item;
        return args.dump();
    }

    // The pointer refers into lib. With a temporary, as in find(library(), "hand"), it is valid
    // only until the end of that full expression, so copy a value out there instead of keeping the
    // pointer.
    static const Json* find(const Json& lib, const std::string& id)
    {
        for (const auto& item : lib["items"]) {
            if (item["id"] == id)
                return &item;
        }
        return nullptr;
    }

    std::string data_text() { return TempEnv::read(env.custom_dir() / "data.velk"); }

    TempEnv env;
    App app;
    CommandTable table;
    std::shared_ptr<RecordingSink> sink;
};

TEST_F(Commands, GetLibraryListsDetectedTitles)
{
    Json lib = library();
    ASSERT_EQ(lib["items"].size(), 2u);
    EXPECT_EQ(lib["items"][0]["id"], "alpha");
    EXPECT_EQ(lib["items"][1]["id"], "beta");
    // beta is the second title and has no stored state, so its addedAt is a small number instead
    // of a time.
    EXPECT_EQ(lib["items"][1]["addedAt"], 2);
    EXPECT_EQ(lib["settings"]["language"], "en");
    EXPECT_FALSE(fs::exists(env.custom_dir() / "data.velk")) << "a read writes nothing";
}

TEST_F(Commands, UpsertRemoveAndEvents)
{
    ASSERT_TRUE(call("upsert_item", item_json("hand")).ok());
    EXPECT_TRUE(find(library(), "hand"));
    EXPECT_TRUE(sink->snapshot().empty()) << "upsert emits nothing";

    ASSERT_TRUE(call("remove_item", R"({"id":"hand"})").ok());
    EXPECT_FALSE(find(library(), "hand"));
    auto events = sink->snapshot();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "library-changed");
    EXPECT_TRUE(events[0].payload.is_null());
    // With a single caller there is no other edit to hold the lock, so the flag does show the
    // order inside remove_item.
    EXPECT_TRUE(events[0].lock_free) << "emitted after the lock is released";

    // a detected title cannot be removed: it comes back
    ASSERT_TRUE(call("remove_item", R"({"id":"alpha"})").ok());
    EXPECT_TRUE(find(library(), "alpha"));
}

TEST_F(Commands, UnknownIdStillRewritesTheFile)
{
    // An item must be stored first, so that data.velk exists and has an inode to compare.
    ASSERT_TRUE(call("upsert_item", item_json("hand")).ok());
    std::string before = data_text();
    struct stat st1 {
    }, st2 {};
    ::stat((env.custom_dir() / "data.velk").c_str(), &st1);
    ASSERT_TRUE(call("record_launch", R"({"id":"nobody"})").ok());
    ::stat((env.custom_dir() / "data.velk").c_str(), &st2);
    // The new file is written while the old one still exists, so the two cannot share an inode.
    // The unchanged text alone would not show that a save took place.
    EXPECT_NE(st1.st_ino, st2.st_ino) << "replaced by a rename";
    EXPECT_EQ(data_text(), before);
}

TEST_F(Commands, HideRetypeLaunchAndClear)
{
    ASSERT_TRUE(call("upsert_item", item_json("h1")).ok());
    // h2 and h3 get paths of their own so that all three items stay listed.
    ASSERT_TRUE(call("upsert_item", item_json("h2", "/z/z.bin")).ok());
    ASSERT_TRUE(call("upsert_item", item_json("h3", "/w/w.bin")).ok());

    ASSERT_TRUE(call("set_item_hidden", R"({"id":"alpha","hidden":true})").ok());
    EXPECT_EQ((*find(library(), "alpha"))["hidden"], true);
    // The two spaces and the newline match only the line that opens the block under an id. The
    // line "    name Alpha" does not match, so this shows whether state for the title is stored.
    EXPECT_NE(data_text().find("  alpha\n"), std::string::npos);
    ASSERT_TRUE(call("set_item_hidden", R"({"id":"alpha","hidden":false})").ok());
    EXPECT_EQ(data_text().find("  alpha\n"), std::string::npos) << "equal to the catalog again: not stored";

    ASSERT_TRUE(call("change_item_type", R"({"id":"h1","newType":"GAME"})").ok());
    EXPECT_EQ((*find(library(), "h1"))["type"], "GAME");
    // Types are matched by exact case: "GAME" was accepted just above, while "game" is refused and
    // the message names the argument. Only the start is compared, because the rest of the message
    // is not fixed here.
    auto bad_type = call("change_item_type", R"({"id":"h1","newType":"game"})");
    ASSERT_FALSE(bad_type.ok());
    EXPECT_EQ(bad_type.error().message().rfind("invalid args `newType` for command `change_item_type`", 0), 0u) << bad_type.error().message();

    // The clock is read before and after the launch, so the stored time must lie between the two
    // readings, whatever the speed of the machine.
    auto before = library::now_ms();
    ASSERT_TRUE(call("record_launch", R"({"id":"h2"})").ok());
    auto launched = (*find(library(), "h2"))["lastLaunched"].get<std::int64_t>();
    EXPECT_GE(launched, before);
    EXPECT_LE(launched, library::now_ms());

    // Clearing drops h1, h2 and h3, but the detected titles would be found again by the next load.
    // They are stored as hidden instead, which is why both blocks appear in the file.
    ASSERT_TRUE(call("clear_library").ok());
    Json lib = library();
    ASSERT_EQ(lib["items"].size(), 2u);
    for (const auto& item : lib["items"]) {
        EXPECT_EQ(item["source"], "catalog");
        EXPECT_EQ(item["hidden"], true);
    }
    EXPECT_NE(data_text().find("  alpha\n"), std::string::npos);
    EXPECT_NE(data_text().find("  beta\n"), std::string::npos);
    // One event for the whole sequence: the adds, hides, type change and launch stay silent, and
    // only the clear is announced.
    EXPECT_EQ(sink->snapshot().size(), 1u);
}

TEST_F(Commands, SaveSettingsStoresVersionOne)
{
    ASSERT_TRUE(call("save_settings", R"({"settings":{"language":"de","autoDetect":false,"defaultCollection":"games","installerTheme":"adaptive","theme":"dark","autoInstallUpdates":false,"settingsVersion":7}})").ok());
    Json settings = library()["settings"];
    EXPECT_EQ(settings["language"], "de");
    EXPECT_EQ(settings["autoInstallUpdates"], false);
    // The version sent was 7, yet 1 comes back: the caller's number is not kept.
    EXPECT_EQ(settings["settingsVersion"], 1);
    EXPECT_TRUE(sink->snapshot().empty());
    // Settings without the other fields are refused, not filled up with defaults.
    auto missing = call("save_settings", R"({"settings":{"autoDetect":false}})");
    EXPECT_FALSE(missing.ok());
}

TEST_F(Commands, LibraryStartStateSaysWhereTheCopyIsUntilSettingsAreSaved)
{
    auto state = call("library_start_state");
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(state.value(), Json({ { "setAsidePath", nullptr }, { "settingsRead", true } }));

    // The byte \xff cannot occur in UTF-8, so the file is unreadable as text and is set aside at
    // start.
    TempEnv::write(env.custom_dir() / "data.velk", std::string("settings\n  language \"de\xff\"\nitems\n"));
    // The capture keeps the expected message out of the test output. It has to be ended before
    // another capture can start.
    testing::internal::CaptureStderr();
    library::set_aside_at_start(app);
    testing::internal::GetCapturedStderr();
    const auto copy = library::start_state(app).set_aside();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(fs::exists(*copy));
    EXPECT_EQ(call("library_start_state").value(), Json({ { "setAsidePath", copy->string() }, { "settingsRead", false } }));

    ASSERT_TRUE(call("save_settings", R"({"settings":{"language":"en","autoDetect":true,"defaultCollection":"all","installerTheme":"standard","theme":"default","autoInstallUpdates":false}})").ok());
    // Saving settings ends the unread state, but the path stays so that the copy can still be
    // found.
    EXPECT_EQ(call("library_start_state").value(), Json({ { "setAsidePath", copy->string() }, { "settingsRead", true } }));
}

TEST_F(Commands, FailedSaveAnswersTheErrorAndEmitsNothing)
{
    ASSERT_TRUE(call("upsert_item", item_json("keep")).ok());
    std::string before = data_text();
    {
        // The limit lasts only for this block, so the checks after it run without it. The item was
        // stored before, so there is an old file that the failed write must leave intact.
        test::FileSizeLimit full(10); // the write stops in the first line
        auto removed = call("remove_item", R"({"id":"keep"})");
        ASSERT_FALSE(removed.ok());
        EXPECT_EQ(removed.error().message(), "File too large");
    }
    EXPECT_TRUE(sink->snapshot().empty());
    EXPECT_EQ(data_text(), before);

    // an id no velk line can carry is refused, and nothing is written
    auto refused = call("upsert_item", item_json("bad id"));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message().find("bad id"), std::string::npos);
    EXPECT_EQ(data_text(), before);

    // An app with default services knows no data folder. It shares the sink, so an event from it
    // would show up in the check below.
    App lost(platform::Services {});
    lost.set_event_sink(sink);
    std::optional<Result<Json>> answer;
    // No wait is needed: the answer is checked right after dispatch, so clear_library has to
    // answer before dispatch returns.
    table.dispatch(lost, "main", "clear_library", Json::object(), [&](Result<Json> r) { answer.emplace(std::move(r)); });
    ASSERT_TRUE(answer && !answer->ok());
    EXPECT_EQ(answer->error().message(), "unknown path");
    EXPECT_TRUE(sink->snapshot().empty());
}

TEST_F(Commands, ConcurrentEditsLoseNothing)
{
    constexpr int threads = 8;
    std::vector<std::thread> workers;
    std::atomic<int> failures { 0 };
    std::atomic<bool> go { false };
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // The workers spin until all have been created, so their edits overlap as much as
            // possible. Without the gate the first could finish before the last starts.
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 5; ++i) {
                std::string id = "t";
                id += std::to_string(t);
                id += '_';
                id += std::to_string(i);
                // Each id gets its own path. With a shared one the load would list a single item,
                // which would look like lost edits.
                std::string path = "/p/";
                path.append(id);
                // Failures are counted and checked after the joins, because a fatal assertion in a
                // worker would return only from its lambda.
                if (!call("upsert_item", item_json(id, path)).ok())
                    ++failures;
            }
        });
    }
    // an installation recording its item through the module API at the same time
    workers.emplace_back([&] {
        while (!go)
            std::this_thread::yield();
        library::Item item;
        item.id = "installed";
        item.name = "Installed";
        item.install_path = "/opt/installed";
        item.source = "store";
        item.added_at = 5;
        auto status = library::modify(
            app, [&](library::LibraryData& data) {
                library::replace_item_by_id(data, item);
                return Status {};
            },
            library::Notify::LibraryChanged);
        if (!status.ok())
            ++failures;
    });
    go = true;
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
    Json lib = library();
    // Two detected titles, 8 times 5 upserts and the installed item make 43. An edit that saved
    // over another's result would lower the count.
    EXPECT_EQ(lib["items"].size(), 2u + threads * 5 + 1);
    EXPECT_TRUE(find(lib, "installed"));
    auto events = sink->snapshot();
    // The 40 upserts emit nothing; the one event comes from modify, which was given
    // LibraryChanged.
    ASSERT_EQ(events.size(), 1u);
}

TEST_F(Commands, ModifyWritesNothingWhenTheEditFails)
{
    ASSERT_TRUE(call("upsert_item", item_json("keep")).ok());
    std::string before = data_text();
    auto status = library::modify(
        app, [](library::LibraryData& data) -> Status {
            // The edit changes the data before it fails, so the test shows that the change is
            // dropped with the error and neither saved nor announced.
            data.items.clear();
            return Error("package record refused");
        },
        library::Notify::LibraryChanged);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "package record refused");
    EXPECT_EQ(data_text(), before);
    EXPECT_TRUE(sink->snapshot().empty());
}

// A catalog that lists one id under games and under apps, both found on disk: the
// edits still save; only the first title's state can be stored under the id.
TEST_F(Commands, OneIdInBothCatalogSectionsStillSaves)
{
    TempEnv::write(env.custom_dir() / "catalog.velk",
        "games\n  dup\n    name Dup Game\n    type GAME\n    gradient\n      - a\n      - b\n    paths\n      - \"{pf}/Alpha/alpha.exe\"\n"
        "apps\n  dup\n    name Dup App\n    type APP\n    gradient\n      - c\n      - d\n    paths\n      - \"{pf}/Beta\"\n");
    // The paths are the ones the fixture created, so both titles are detected although they share
    // an id.
    ASSERT_EQ(library()["items"].size(), 2u);
    testing::internal::CaptureStderr();
    auto cleared = call("clear_library");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(cleared.ok()) << cleared.error().message();
    ASSERT_TRUE(call("upsert_item", item_json("hand")).ok());
    Json lib = library();
    // The two detected titles and "hand". The first title reads back as hidden, so its state was
    // stored.
    EXPECT_EQ(lib["items"].size(), 3u);
    EXPECT_EQ(lib["items"][0]["name"], "Dup Game");
    EXPECT_EQ(lib["items"][0]["hidden"], true);
    std::string text = data_text();
    // The first and last match being the same position means the block is not repeated.
    EXPECT_EQ(text.find("  dup\n"), text.rfind("  dup\n")) << "one block under the id";

    // two items that must both be written under one id are still refused
    auto status = library::modify(app, [](library::LibraryData& data) {
        // This doubles the last item, so two entries with one id and equal content both need a
        // block. The save is refused instead of silently keeping one.
        data.items.push_back(data.items.back());
        return Status {};
    });
    EXPECT_FALSE(status.ok());
}

// A data.velk an older build wrote with items that share one install path: two Store
// packages in one folder, a program added inside that folder, a hand-added copy of a
// detected title. The load lists the oldest of each; no edit's save loses the others,
// and only a removal by their own id (or clearing the library) drops one.
TEST_F(Commands, StoredItemsTheLoadDoesNotListSurviveEverySave)
{
    auto stored = [](std::string id, std::string path, std::int64_t added_at, std::string source) {
        library::Item item;
        item.id = std::move(id);
        item.name = "Item " + item.id;
        item.gradient = { "#111111", "#222222" };
        item.install_path = std::move(path);
        item.source = std::move(source);
        item.added_at = added_at;
        return item;
    };
    const std::string game = "/g/Pair/bin/game";
    // "older" wins over "newer" because 100 is less than 200, and over "tool", whose path is the
    // folder holding the game. "copy" has the path of the detected Alpha. That leaves three stored
    // items that the library does not list.
    const std::vector<library::Item> items = {
        stored("older", game, 100, "store"),
        stored("newer", game, 200, "store"),
        stored("tool", "/g/Pair/bin", 300, ""),
        stored("copy", (env.drive_c() / "Program Files/Alpha/alpha.exe").string(), 400, ""),
    };
    const std::vector<std::string> unlisted = { "newer", "tool", "copy" };
    struct Case {
        std::string what, command, args;
    };
    const Case edits[] = {
        { "settings", "save_settings", R"({"settings":{"language":"de","autoDetect":true,"defaultCollection":"all","installerTheme":"standard","theme":"default","autoInstallUpdates":true,"settingsVersion":1}})" },
        { "another item added", "upsert_item", item_json("hand") },
        { "another item removed", "remove_item", R"({"id":"older"})" },
        { "the listed one hidden", "set_item_hidden", R"({"id":"older","hidden":true})" },
        { "a launch", "record_launch", R"({"id":"older"})" },
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.what);
        // The file is written afresh for each edit, so no case depends on what the one before it
        // saved.
        auto text = library::library_text(library::default_settings(), items);
        ASSERT_TRUE(text.ok());
        TempEnv::write(env.custom_dir() / "data.velk", text.value());
        // Checked before the edit: if one of these were listed, its survival would prove nothing
        // about unlisted items.
        for (const auto& id : unlisted)
            EXPECT_FALSE(find(library(), id)) << id;

        ASSERT_TRUE(call(edit.command, edit.args).ok());
        std::string saved = data_text();
        // The search goes to the file text, since the library itself would not show these items.
        for (const auto& id : unlisted)
            EXPECT_NE(saved.find("  " + id + "\n"), std::string::npos) << id << " lost by the save";
    }

    // The file still holds what the last case, the launch, saved. A removal by its own id reaches
    // "newer" though it is not listed, and leaves "tool" alone.
    ASSERT_TRUE(call("remove_item", R"({"id":"newer"})").ok());
    EXPECT_EQ(data_text().find("  newer\n"), std::string::npos);
    EXPECT_NE(data_text().find("  tool\n"), std::string::npos);
    // Upserting an unlisted id leaves one item under it.
    ASSERT_TRUE(call("upsert_item", item_json("tool", "/g/Pair/bin")).ok());
    EXPECT_EQ(data_text().find("  tool\n"), data_text().rfind("  tool\n"));
    ASSERT_TRUE(call("clear_library").ok());
    for (const auto& id : unlisted)
        EXPECT_EQ(data_text().find("  " + id + "\n"), std::string::npos) << id;
}

TEST_F(Commands, CatalogMatchAnswersTheEntryOrNull)
{
    // The entry's path does end in alpha.exe, but paths are not used for matching by file name.
    auto match = call("catalog_match", R"({"name":"x","installPath":"/d/ALPHA.EXE"})");
    ASSERT_TRUE(match.ok());
    EXPECT_EQ(match.value().dump(), "null") << "alpha lists no exe names";
    // The exclamation mark does not prevent the match by name. An empty installPath is accepted,
    // while leaving the key out, as below, is an error.
    match = call("catalog_match", R"({"name":"Alpha!","installPath":""})");
    ASSERT_TRUE(match.ok());
    // Comparing the dumped text also fixes the order of the keys and shows that the install paths
    // are not part of the answer.
    EXPECT_EQ(match.value().dump(), R"({"id":"alpha","name":"Alpha","type":"GAME","gradient":["#000001","#000002"]})");
    auto missing = call("catalog_match", R"({"name":"x"})");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message().find("installPath"), std::string::npos);
}

TEST_F(Commands, RefreshCatalogUsesTheBucketSetting)
{
    test::LoopbackServer server;
    server.route("GET", "/vendelo/catalog.velk", test::Reply::text(200, "apps\n  only\n    name Only\n    type APP\n    gradient\n      - a\n      - b\n    paths\n      - \"{pf}/Beta\"\n"));
    // The setting ends in a slash, and the request must still arrive at the route above.
    env.set("VENDELO_BUCKET_URL", server.base_url() + "/");
    auto refreshed = call("refresh_catalog");
    ASSERT_TRUE(refreshed.ok()) << refreshed.error().message();
    Json lib = library();
    // The fetched catalog replaces the old one: Alpha is still on disk but no longer listed, and
    // the Beta folder is now found under the id "only".
    ASSERT_EQ(lib["items"].size(), 1u);
    EXPECT_EQ(lib["items"][0]["id"], "only");
    // The same method and path now answer 404, so the second refresh fails and reports the status.
    server.route("GET", "/vendelo/catalog.velk", test::Reply::text(404, ""));
    auto failed = call("refresh_catalog");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "catalog fetch failed: HTTP 404 Not Found");
}

} // namespace
} // namespace vendelo
