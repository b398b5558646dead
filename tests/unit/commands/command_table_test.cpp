/*
 * Sends requests through the command table and checks what comes back: results, argument errors,
 * unknown names, thrown exceptions and the answers of async commands. Most tests share a fixture
 * that registers a small set of stand-alone handlers, and a counter tells whether a handler got
 * past reading its arguments. A helper turns the callback style of dispatch into a plain return
 * value by waiting for the answer; tests about concurrency or the number of answers call dispatch
 * themselves. The last tests run the real shell commands on a table and App of their own.
 */
#include "commands/command_table.h"
#include "commands/shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <future>
#include <map>
#include <random>
#include <stdexcept>

namespace vendelo {
namespace {

// Answers one request synchronously (waiting for async tasks).
Result<Json> call(const CommandTable& table, App& app, const std::string& name, std::string_view args_text)
{
    // Repeated keys survive this parse, so it is the table that has to settle which of them
    // counts.
    auto args = parse_json_keeping_duplicates(args_text);
    EXPECT_TRUE(args.ok()) << args_text;
    std::promise<Result<Json>> answer;
    auto future = answer.get_future();
    // The callback refers to the local promise, which works because this function does not return
    // before the answer arrives. A sync command may answer inside dispatch; the future then
    // already holds the result. The fixed window name "main" is what refresh_store answers with.
    table.dispatch(app, "main", name, args.release_value(), [&answer](Result<Json> result) { answer.set_value(std::move(result)); });
    return future.get();
}

std::string error_of(const Result<Json>& result)
{
    EXPECT_FALSE(result.ok());
    // A success gives "<ok>" instead of reading an error that is not there, so the caller's
    // comparison fails as well and shows why.
    return result.ok() ? std::string("<ok>") : result.error().message();
}

// The table under test with seven commands, chosen to cover no keys, several keys, optional keys,
// a throwing handler and an async one. The handlers keep a pointer to the fixture for the counter,
// so they must not run after it is gone.
class CommandTableTest : public ::testing::Test {
protected:
    CommandTableTest()
        : app(platform::Services {})
    {
        table.add_sync("get_library", [this](const CommandRequest&) -> Result<Json> {
            ++calls;
            return Json::object();
        });
        // The braces declare the keys the handler may read. TRY leaves the handler with the error
        // when a read fails, so the counter goes up only once every argument has been read; the
        // tests rely on this order to show that a bad request did nothing.
        table.add_sync("set_item_hidden", { "id", "hidden" }, [this](const CommandRequest& request) -> Result<Json> {
            auto id = TRY(request.args.text("id"));
            auto hidden = TRY(request.args.boolean("hidden"));
            ++calls;
            return Json { { "id", id }, { "hidden", hidden } };
        });
        table.add_sync("remove_item", { "id" }, [this](const CommandRequest& request) -> Result<Json> {
            auto id = TRY(request.args.text("id"));
            ++calls;
            return Json(nullptr);
        });
        // The values are read only for their checks. With just an id given, the first read
        // succeeds and the second fails, which shows where reading stops.
        table.add_sync("uninstall_item", { "id", "method", "target" }, [this](const CommandRequest& request) -> Result<Json> {
            TRY(request.args.text("id"));
            TRY(request.args.text("method"));
            TRY(request.args.text("target"));
            ++calls;
            return Json(nullptr);
        });
        table.add_sync("export_customizations", { "outputPath", "author", "description" }, [this](const CommandRequest& request) -> Result<Json> {
            auto output = TRY(request.args.text("outputPath"));
            // A missing key and an explicit null both give an empty optional, answered as null
            // below. A value of another type, such as the number 7, is still an error.
            auto author = TRY(request.args.optional_text("author"));
            auto description = TRY(request.args.optional_text("description"));
            ++calls;
            return Json { { "author", author ? Json(*author) : Json(nullptr) },
                { "description", description ? Json(*description) : Json(nullptr) } };
        });
        // Throws instead of returning an error, to show that the table turns an exception into an
        // answer.
        table.add_sync("delete_asset", [](const CommandRequest&) -> Result<Json> {
            throw std::runtime_error("disk on fire");
        });
        table.add_async("refresh_store", [this](const CommandRequest& request) -> Result<Json> {
            ++calls;
            // Answers with the window name, which shows that it reaches a handler run as an async
            // task.
            return Json(request.window);
        });
    }

    App app;
    CommandTable table;
    // Atomic because async handlers may raise it from another thread.
    std::atomic<int> calls = 0;
};

TEST_F(CommandTableTest, UnknownNamesAreNotFound)
{
    const char* names[] = {
        "open_ur",                      // 7 bytes: shorter than any command
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaa", // 28 bytes: longer than any command
        "Get_library",                  // letter case counts
        "get_librarx",                  // same length, one letter off
        "aaaaaaaaaaaaaaaaaa",           // 18 bytes: a length no command has
        "",
    };
    // The name is repeated as sent, so the empty one gives "Command  not found" with two spaces.
    for (const char* name : names)
        EXPECT_EQ(error_of(call(table, app, name, "{}")), "Command " + std::string(name) + " not found") << name;
    EXPECT_EQ(calls, 0);
}

TEST_F(CommandTableTest, ArgumentErrorsNameKeyAndCommandAndRunNothing)
{
    // All messages share one prefix naming the key and the command. What follows tells a missing
    // key from a value of the wrong type.
    struct Case {
        const char* command;
        const char* args;
        const char* error;
    } cases[] = {
        { "set_item_hidden", R"({"id":"a","hidden":"yes"})",
            "invalid args `hidden` for command `set_item_hidden`: invalid type: string, expected a boolean" },
        { "remove_item", "{}", "invalid args `id` for command `remove_item`: command remove_item missing required key id" },
        { "remove_item", R"({"id":null})", "invalid args `id` for command `remove_item`: invalid type: null, expected a string" },
        { "remove_item", R"({"id":5})", "invalid args `id` for command `remove_item`: invalid type: integer, expected a string" },
        // Reading stops at the first failing parameter in table order.
        { "uninstall_item", R"({"id":"x"})",
            "invalid args `method` for command `uninstall_item`: command uninstall_item missing required key method" },
        { "set_item_hidden", R"({"hidden":1})", "invalid args `id` for command `set_item_hidden`: command set_item_hidden missing required key id" },
        // Arguments that are not an object count as an empty one.
        { "remove_item", "[\"a\"]", "invalid args `id` for command `remove_item`: command remove_item missing required key id" },
        { "remove_item", "null", "invalid args `id` for command `remove_item`: command remove_item missing required key id" },
        { "export_customizations", R"({"outputPath":"o","author":7})",
            "invalid args `author` for command `export_customizations`: invalid type: integer, expected a string" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(call(table, app, c.command, c.args)), c.error) << c.command << " " << c.args;
    // Still zero although uninstall_item had read its id successfully before failing on the
    // method.
    EXPECT_EQ(calls, 0);
}

TEST_F(CommandTableTest, ResultsAndOptionalText)
{
    // The repeated id is 5 first and "b" second. Had the first one counted, the answer would be a
    // type error, so success shows that the last one was read. The undeclared key "extra" is
    // ignored and does not fail the request.
    struct Case {
        const char* command;
        const char* args;
        Json expected;
    } cases[] = {
        { "remove_item", R"({"id":"a"})", nullptr },
        { "set_item_hidden", R"({"id":"a","hidden":false,"extra":1})", Json { { "id", "a" }, { "hidden", false } } },
        { "export_customizations", R"({"outputPath":"o"})", Json { { "author", nullptr }, { "description", nullptr } } },
        { "export_customizations", R"({"outputPath":"o","author":null,"description":null})", Json { { "author", nullptr }, { "description", nullptr } } },
        { "export_customizations", R"({"outputPath":"o","author":"me"})", Json { { "author", "me" }, { "description", nullptr } } },
        // A key repeated at the top level behaves like a map entry: the last one wins.
        { "remove_item", R"({"id":5,"id":"b"})", nullptr },
        { "get_library", "null", Json::object() },
        { "refresh_store", "{}", "main" },
    };
    for (const auto& c : cases) {
        auto result = call(table, app, c.command, c.args);
        ASSERT_TRUE(result.ok()) << c.command << " " << c.args << ": " << result.error().message();
        EXPECT_EQ(result.value(), c.expected) << c.command << " " << c.args;
    }
}

TEST_F(CommandTableTest, ThrowingHandlerAnswersItsText)
{
    // The exception's text is the whole message, without the prefix that argument errors get.
    EXPECT_EQ(error_of(call(table, app, "delete_asset", "{}")), "disk on fire");
}

TEST_F(CommandTableTest, RegistrationRefusesDuplicatesAndBadLengths)
{
    auto noop = [](const CommandRequest&) -> Result<Json> { return Json(nullptr); };
    // This name has a valid length and is refused only because the fixture has registered it. The
    // next two are new names of 5 and 28 bytes, refused for their length by either kind of
    // registration.
    EXPECT_THROW(table.add_sync("get_library", noop), std::logic_error);
    EXPECT_THROW(table.add_async("short", noop), std::logic_error);
    EXPECT_THROW(table.add_sync(std::string(28, 'x'), noop), std::logic_error);
}

TEST_F(CommandTableTest, DescribesEveryRowWithItsKeysInParameterOrder)
{
    auto rows = table.describe();
    // The count is the number of commands the fixture registers, so adding one there means
    // changing it here. The first and last rows show the order is by name, not by registration:
    // get_library was added first.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows.front().name, "delete_asset");
    EXPECT_EQ(rows.back().name, "uninstall_item");
    // Use it only with registered names, because the search result is dereferenced without a check
    // for the end.
    auto row = [&](const std::string& name) { return *std::find_if(rows.begin(), rows.end(), [&](const CommandInfo& r) { return r.name == name; }); };
    EXPECT_EQ(row("uninstall_item").keys, (std::vector<std::string> { "id", "method", "target" }));
    EXPECT_EQ(row("uninstall_item").runs, CommandRuns::sync);
    EXPECT_TRUE(row("refresh_store").keys.empty());
    EXPECT_EQ(row("refresh_store").runs, CommandRuns::async);
}

TEST_F(CommandTableTest, ReadingAnUndeclaredKeyFailsTheCommand)
{
    // The declared keys are what the page is checked against; a handler that reads
    // another key must not pass unnoticed, in either kind of command.
    table.add_sync("record_launch", [](const CommandRequest& request) -> Result<Json> { return Json(TRY(request.args.text("id"))); });
    // Declares "force" but reads "forced". With empty arguments an optional read would normally
    // give no value and no error, so the message can come only from the check against the declared
    // keys. In the command above, the id is present in the request, which rules out a missing key
    // in the same way.
    table.add_async("refresh_catalog", { "force" }, [](const CommandRequest& request) -> Result<Json> {
        TRY(request.args.optional_text("forced"));
        return Json(nullptr);
    });
    EXPECT_EQ(error_of(call(table, app, "record_launch", R"({"id":"a"})")), "command record_launch reads undeclared argument key id");
    EXPECT_EQ(error_of(call(table, app, "refresh_catalog", "{}")), "command refresh_catalog reads undeclared argument key forced");
}

TEST_F(CommandTableTest, AsyncCommandsRunConcurrently)
{
    // Both tasks must be inside their handlers at once to pass the barrier.
    std::barrier meeting(2);
    table.add_async("extract_exe_icon", [&](const CommandRequest&) -> Result<Json> {
        meeting.arrive_and_wait();
        return Json("done");
    });
    std::promise<void> first_done, second_done;
    // Sent with dispatch directly, since the helper would wait for the first answer before sending
    // the second request, and the first handler cannot pass the barrier alone.
    table.dispatch(app, "main", "extract_exe_icon", Json::object(), [&](Result<Json> r) { EXPECT_TRUE(r.ok()); first_done.set_value(); });
    table.dispatch(app, "main", "extract_exe_icon", Json::object(), [&](Result<Json> r) { EXPECT_TRUE(r.ok()); second_done.set_value(); });
    // The wait ends as soon as the answer is there; the full minute is spent only when none comes.
    EXPECT_EQ(first_done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(second_done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

TEST_F(CommandTableTest, EveryRequestIsAnsweredExactlyOnce)
{
    // One command with three outcomes: an argument error when "fail" is missing or the arguments
    // are not an object, an exception when it is true, and a value when it is false.
    table.add_async("pack_vdbox", { "fail" }, [](const CommandRequest& request) -> Result<Json> {
        if (TRY(request.args.boolean("fail")))
            throw std::runtime_error("boom");
        return Json(1);
    });
    const char* names[] = { "pack_vdbox", "remove_item", "delete_asset", "no_such_command", "get_library", "x" };
    const char* args[] = { "{}", R"({"fail":true})", R"({"fail":false})", R"({"id":"a"})", "[]", R"({"id":1})" };
    // The fixed seed draws the same requests in every run, so a failing request number can be
    // reproduced.
    std::mt19937 random(1234);
    constexpr int requests = 1000;
    // One counter per request, all starting at zero. The vector gets its full size here because
    // atomics cannot be moved, so it could not grow later.
    std::vector<std::atomic<int>> answers(requests);
    for (int i = 0; i < requests; ++i) {
        // The arguments are drawn first and the name in the next statement, which keeps the
        // sequence fixed. Both use 6, the length of each list, and must follow it if an entry is
        // added. Many pairs do not fit together on purpose: errors have to be answered too.
        auto parsed = parse_json_keeping_duplicates(args[random() % 6]);
        table.dispatch(app, "main", names[random() % 6], parsed.release_value(), [&answers, i](Result<Json>) { ++answers[i]; });
    }
    // Async answers can arrive after dispatch has returned. Waiting here keeps the counters alive
    // until the last callback has run and makes the check below final.
    app.tasks().wait_idle();
    // Exactly 1 catches both a lost answer, which leaves 0, and a double one, which gives 2.
    for (int i = 0; i < requests; ++i)
        ASSERT_EQ(answers[i], 1) << "request " << i;
}

TEST(ShellCommands, TakeDeepLinksEmptiesTheQueue)
{
    App app(platform::Services {});
    CommandTable table;
    register_shell_commands(table);
    // The link is put in the queue directly. The first call must return it and the second an empty
    // array, not null.
    app.pending_links().append({ "vendelo://uninstall/abc" });
    auto first = call(table, app, "take_deep_links", "{}");
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value(), Json::array({ "vendelo://uninstall/abc" }));
    auto second = call(table, app, "take_deep_links", "{}");
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value(), Json::array());
}

TEST(ShellCommands, GetCustomDir)
{
    CommandTable table;
    register_shell_commands(table);
    // Only the first of the two folders appears in the expected path. The table gets the App with
    // each call, so the same registrations serve both Apps in this test.
    App located(platform::Services { .folders = { "/home/u/.local/share", "/home/u/.config" } });
    auto dir = call(table, located, "get_custom_dir", "{}");
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(dir.value(), "/home/u/.local/share/Quorvane/Vendelo/custom");

    // Without any folders the command must answer with an error instead of a path built on an
    // empty base.
    App unlocated(platform::Services {});
    EXPECT_EQ(error_of(call(table, unlocated, "get_custom_dir", "{}")), "unknown path");
}

} // namespace
} // namespace vendelo
