"""scripts/with-xvfb: starts at the same moment get displays of their own, each one opens for
its command and not without the cookie, and the command's exit status comes back."""

import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

wrapper = sys.argv[1]
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def run(script, timeout=120):
    return subprocess.run([sys.executable, wrapper, "--screen", "320x240x24", "sh", "-c", script],
                          capture_output=True, text=True, timeout=timeout)


# Each command holds its display while the others start, so a number handed out twice shows.
OPEN = 'xwininfo -root >/dev/null 2>&1 || exit 9; sleep 1; xwininfo -root >/dev/null 2>&1 || exit 9; echo "$DISPLAY"'
with ThreadPoolExecutor(max_workers=12) as pool:
    results = list(pool.map(lambda _: run(OPEN), range(12)))
check("exit codes", [r.returncode for r in results], [0] * 12)
displays = [r.stdout.strip() for r in results]
check("distinct displays", len(set(displays)), len(displays))

check("a client without the cookie", run("XAUTHORITY=/nonexistent xwininfo -root >/dev/null 2>&1; echo $?").stdout.strip() != "0", True)
for script, want in (("exit 0", 0), ("exit 7", 7), ("kill -TERM $$", 128 + 15)):
    check(f"status of {script!r}", run(script).returncode, want)
check("no command", subprocess.run([sys.executable, wrapper], capture_output=True).returncode, 2)
check("missing command", subprocess.run([sys.executable, wrapper, "/nonexistent/cmd"], capture_output=True).returncode, 127)

for line in failures:
    print("FAIL", line)
sys.exit(1 if failures else 0)
