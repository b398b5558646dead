/*
 * Runs script text through PowerShell, either waiting for its exit status or detached. Both paths
 * build the same command line in powershell_command and differ in the session and in what they can
 * report. The program name is read from the environment at each start.
 */
#include "platform/powershell.h"

#include <cstdlib>

#include "platform/process.h"

namespace vendelo::platform {

namespace {

SpawnOptions powershell_command(const std::string& script)
{
    SpawnOptions options;
    options.program = powershell_program();
    options.args = { "-NoProfile", "-NonInteractive", "-Command", script };
    options.search_path = true;
    return options;
}

} // namespace

std::string powershell_program()
{
    const char* value = std::getenv("VENDELO_POWERSHELL");
    // An empty variable counts as unset.
    if (value && *value)
        return value;
    return "powershell";
}

std::string format_exit_code(uint32_t code)
{
    // Codes with the top bit set are usually negative or system status values, easier to recognise
    // in hex: 3221225477 gives 0xc0000005, while 5 stays 5. The set top bit also means there are
    // always eight digits, so no padding is needed.
    if (code & 0x80000000u) {
        static constexpr char hex[] = "0123456789abcdef";
        std::string digits;
        for (uint32_t v = code; v != 0; v >>= 4)
            digits.insert(digits.begin(), hex[v & 0xF]);
        return "0x" + digits;
    }
    return std::to_string(code);
}

Status run_powershell(const std::string& script)
{
    auto options = powershell_command(script);
    // The script inherits our session like a console child would.
    options.new_session = false;
    auto status = run_and_wait(options);
    if (!status.ok())
        return Error("failed to launch PowerShell").caused_by(status.error().message());
    if (status->exited) {
        if (status->code == 0)
            return {};
        return Error("script exited with status exit code: " + format_exit_code(static_cast<uint32_t>(status->code)));
    }
    return Error("script exited with status signal: " + std::to_string(status->signal));
}

Status spawn_powershell_detached(const std::string& script)
{
    auto pid = spawn_detached(powershell_command(script));
    // Covers the start alone; the script's own exit code is not seen.
    if (!pid.ok())
        return Error("failed to launch PowerShell").caused_by(pid.error().message());
    return {};
}

} // namespace vendelo::platform
