// The named commands the page (and vendelo-cli invoke) can call, and their dispatch.
//
// Each subsystem adds its rows in `void register_<subsystem>_commands(CommandTable&)`
// (declared in src/commands/<subsystem>.h); build_command_table() calls them all.
// A handler reads its parameters from Args in table order and returns the JSON result
// (Json(nullptr) for none) or an Error whose message is the text the page receives.
//
// Sync handlers run on the thread that dispatches (the main thread in the shell);
// async handlers run as tasks on App::tasks(). Every request is answered exactly once;
// an exception thrown by a handler becomes its error text.
#pragma once

#include "core/app.h"
#include "commands/args.h"
#include "util/json.h"
#include "util/result.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vendelo {

struct CommandRequest {
    App& app;
    const std::string& window; // label of the window that sent it ("main", "installer"; "cli")
    const Args& args;
};

using CommandHandler = std::function<Result<Json>(const CommandRequest&)>;
using CommandReply = std::function<void(Result<Json>)>;

enum class CommandRuns { sync,
    async };

// One row as `vendelo-cli commands` prints it: the argument keys in parameter order.
struct CommandInfo {
    std::string name;
    CommandRuns runs;
    std::vector<std::string> keys;
};

class CommandTable {
public:
    // Names are 8 to 27 bytes; registering a name twice, or one outside that range,
    // throws std::logic_error (a programming error caught by every test run).
    // `keys` are the argument keys the handler reads, in parameter order (none when left
    // out). Reading any other key throws std::logic_error, so the declared list, which
    // the page's own table is checked against, cannot drift from what the handler reads.
    void add_sync(std::string name, CommandHandler handler) { add_sync(std::move(name), {}, std::move(handler)); }
    void add_sync(std::string name, std::vector<std::string> keys, CommandHandler handler);
    void add_async(std::string name, CommandHandler handler) { add_async(std::move(name), {}, std::move(handler)); }
    void add_async(std::string name, std::vector<std::string> keys, CommandHandler handler);

    bool contains(std::string_view name) const;
    std::optional<CommandRuns> runs(std::string_view name) const;
    std::vector<std::string> names() const;
    std::vector<CommandInfo> describe() const; // sorted by name

    // Answers `reply` exactly once: at once for an unknown name ("Command X not found")
    // and for sync commands; from a task thread for async ones.
    void dispatch(App& app, const std::string& window, const std::string& name, Json args, CommandReply reply) const;

private:
    struct Entry {
        CommandRuns runs;
        std::vector<std::string> keys;
        CommandHandler handler;
    };
    void add(std::string name, CommandRuns runs, std::vector<std::string> keys, CommandHandler handler);

    std::unordered_map<std::string, Entry> m_entries;
};

// Runs `handler` and turns an exception into its error text.
Result<Json> run_command_handler(const CommandHandler& handler, const CommandRequest& request);

} // namespace vendelo
