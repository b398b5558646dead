#include "commands/command_table.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

namespace vendelo {

namespace {

constexpr std::size_t shortest_name = 8;
constexpr std::size_t longest_name = 27;

Error not_found(const std::string& name) { return Error("Command " + name + " not found"); }

} // namespace

void CommandTable::add(std::string name, CommandRuns runs, std::vector<std::string> keys, CommandHandler handler)
{
    if (name.size() < shortest_name || name.size() > longest_name)
        throw std::logic_error("command name of unsupported length: " + name);
    if (!handler)
        throw std::logic_error("command without handler: " + name);
    if (!m_entries.emplace(name, Entry { runs, std::move(keys), std::move(handler) }).second)
        throw std::logic_error("command registered twice: " + name);
}

void CommandTable::add_sync(std::string name, std::vector<std::string> keys, CommandHandler handler)
{
    add(std::move(name), CommandRuns::sync, std::move(keys), std::move(handler));
}

void CommandTable::add_async(std::string name, std::vector<std::string> keys, CommandHandler handler)
{
    add(std::move(name), CommandRuns::async, std::move(keys), std::move(handler));
}

bool CommandTable::contains(std::string_view name) const { return m_entries.count(std::string(name)) != 0; }

std::optional<CommandRuns> CommandTable::runs(std::string_view name) const
{
    auto it = m_entries.find(std::string(name));
    if (it == m_entries.end())
        return std::nullopt;
    return it->second.runs;
}

std::vector<std::string> CommandTable::names() const
{
    std::vector<std::string> out;
    for (const auto& [name, entry] : m_entries)
        out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<CommandInfo> CommandTable::describe() const
{
    std::vector<CommandInfo> out;
    for (const auto& [name, entry] : m_entries)
        out.push_back(CommandInfo { name, entry.runs, entry.keys });
    std::sort(out.begin(), out.end(), [](const CommandInfo& a, const CommandInfo& b) { return a.name < b.name; });
    return out;
}

Result<Json> run_command_handler(const CommandHandler& handler, const CommandRequest& request)
{
    try {
        return handler(request);
    } catch (const std::exception& exception) {
        return Error(exception.what());
    } catch (...) {
        return Error("command failed");
    }
}

namespace {

// A failed command whose error has causes leaves one line with the whole chain, so the log
// tells which file and which operation failed; the bare message is what the caller gets
// anyway. The account commands log nothing: sign-in must leave no trace.
CommandReply logging_failures(const std::string& name, CommandReply reply)
{
    if (name.rfind("auth_", 0) == 0)
        return reply;
    return [name, reply = std::move(reply)](Result<Json> result) {
        if (!result.ok() && !result.error().causes().empty())
            std::fprintf(stderr, "command %s failed: %s\n", name.c_str(), result.error().full_text().c_str());
        reply(std::move(result));
    };
}

} // namespace

void CommandTable::dispatch(App& app, const std::string& window, const std::string& name, Json args, CommandReply reply) const
{
    // The length rule is part of the lookup: no command has a shorter or longer name.
    auto it = name.size() < shortest_name || name.size() > longest_name ? m_entries.end() : m_entries.find(name);
    if (it == m_entries.end()) {
        reply(not_found(name));
        return;
    }
    const Entry& entry = it->second;
    reply = logging_failures(name, std::move(reply));
    if (entry.runs == CommandRuns::sync) {
        Args parsed(name, std::move(args), entry.keys);
        reply(run_command_handler(entry.handler, CommandRequest { app, window, parsed }));
        return;
    }

    // The task owns the request; the reply is shared so that, should the task never
    // start, this function can still answer.
    auto shared_reply = std::make_shared<CommandReply>(std::move(reply));
    auto task = [&app, handler = entry.handler, keys = entry.keys, window, name, args = std::move(args), shared_reply]() mutable {
        Args parsed(name, std::move(args), std::move(keys));
        (*shared_reply)(run_command_handler(handler, CommandRequest { app, window, parsed }));
    };
    try {
        app.tasks().spawn(std::move(task));
    } catch (const std::exception& exception) {
        (*shared_reply)(Error(std::string("cannot start task: ") + exception.what()));
    }
}

} // namespace vendelo
