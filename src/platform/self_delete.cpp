/*
 * Starts a detached helper, a shell or PowerShell script, that is given the pid to wait for and
 * the executable to remove.
 */
#include "platform/self_delete.h"

#include <string>

#include "platform/powershell.h"
#include "platform/powershell_scripts.h"
#include "platform/process.h"

namespace vendelo::platform {

Status start_shell_self_delete(uint64_t pid, const std::filesystem::path& executable)
{
    // Fixed text; the pid and the path arrive as $1 and $2 and are never parsed as code.
    static constexpr const char* script = "i=0; while kill -0 \"$1\" 2>/dev/null && [ \"$i\" -lt 300 ]; do sleep 0.1; i=$((i+1)); done; "
                                          "sleep 0.4; rm -f -- \"$2\"";
    // The wait ends after 300 rounds of 0.1 s, about 30 seconds, and the file is then removed even
    // if the pid still exists.
    SpawnOptions options;
    options.program = "/bin/sh";
    // sh takes the argument after the script as $0, so the pid lands in $1 and the path in $2.
    options.args = { "-c", script, "vendelo-self-delete", std::to_string(pid), executable.string() };
    auto spawned = spawn_detached(options);
    if (!spawned.ok())
        return spawned.release_error();
    return {};
}

Status start_powershell_self_delete(uint64_t pid, const std::filesystem::path& executable)
{
    return spawn_powershell_detached(build_self_uninstall_script(pid, executable.string()));
}

} // namespace vendelo::platform
