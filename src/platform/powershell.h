// The PowerShell runner: starts "powershell" by name from PATH with argv only and waits.
// A script text is handed over as one argument; it never passes through a shell.
#pragma once

#include <cstdint>
#include <string>

#include "util/result.h"

namespace vendelo::platform {

// The program started as PowerShell: $VENDELO_POWERSHELL when set, else "powershell".
std::string powershell_program();

// Runs `powershell -NoProfile -NonInteractive -Command <script>` and waits for it.
// Errors: "failed to launch PowerShell" (the system's reason as cause), or
// "script exited with status " + "exit code: N" / "signal: N".
Status run_powershell(const std::string& script);

// Starts the same command line detached (a session of its own) without waiting.
Status spawn_powershell_detached(const std::string& script);

// Decimal, or "0x" and lower-case hex when the highest bit is set.
std::string format_exit_code(uint32_t code);

} // namespace vendelo::platform
