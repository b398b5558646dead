// Runs one command exactly as the page would, with the app's custom folder, registry
// store and settings but without a window or the window's setup steps. The JSON result
// goes to stdout as one compact line (exit 0); the error text goes to stderr as its last
// line (exit 1, line breaks in it written as \n), after the dispatcher's log line of the
// cause chain when there is one; events go to stderr as "event NAME PAYLOAD".
#include "cli/invoke_command.h"

#include "app/build_command_table.h"
#include "app/setup.h"
#include "platform/current_exe.h"
#include "platform/known_folders.h"
#include "platform/services.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>

namespace vendelo::cli {

namespace {

class StderrEvents final : public EventSink {
public:
    void emit(std::string_view name, const Json& payload) override
    {
        std::string line = "event " + std::string(name) + " " + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
        std::lock_guard lock(m_mutex);
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }

private:
    std::mutex m_mutex;
};

// The error is the last line of stderr, so it must be one: a line break in it (an id that
// holds one, say) is written as \n.
void print_error_line(const std::string& text)
{
    std::string line;
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\0')
            line += "\\0";
        else
            line += c;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

[[noreturn]] void leave(int code)
{
    // Tasks may still run on detached threads; do not run destructors under them.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

int run_invoke_command(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2) {
        std::fputs("usage: vendelo-cli invoke COMMAND [JSON-ARGS]\n", stderr);
        return 2;
    }
    platform::export_known_folder_variables();
    // The window program beside this one is not the CLI's to replace: only a program the
    // caller named is swapped.
    if (args[0] == "download_and_install_update") {
        const char* named = std::getenv("VENDELO_CURRENT_EXE");
        if (!named || named[0] != '/') {
            print_error_line(
                "vendelo-cli replaces an executable only when VENDELO_CURRENT_EXE names one (an absolute path); nothing was replaced");
            return 1;
        }
    }

    Json arguments = Json::object();
    if (args.size() == 2) {
        auto parsed = parse_json_keeping_duplicates(args[1]);
        if (!parsed.ok()) {
            print_error_line("invalid JSON arguments: " + parsed.error().message());
            return 1;
        }
        arguments = parsed.release_value();
    }

    static App app(platform::default_services());
    // Shortcuts and uninstall entries it writes must name the program that opens links.
    app.set_executable_path(platform::window_program());
    app.set_event_sink(std::make_shared<StderrEvents>());
    app.set_exit_handler([](int code) { leave(code); });

    if (auto status = setup_data(app); !status.ok()) {
        print_error_line(status.error().message());
        leave(1);
    }

    static const CommandTable table = build_command_table();
    std::promise<Result<Json>> answer;
    auto future = answer.get_future();
    table.dispatch(app, "cli", args[0], std::move(arguments), [&answer](Result<Json> result) { answer.set_value(std::move(result)); });
    auto result = future.get();
    if (!result.ok()) {
        print_error_line(result.error().message());
        leave(1);
    }
    std::string line = result.value().dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fputs(line.c_str(), stdout);
    leave(0);
}

} // namespace vendelo::cli
