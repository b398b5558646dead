#!/usr/bin/env python3
"""Shell benchmark: cold start (exec to the page's first call to the native side) and
idle memory (RSS summed over the process and its web processes after 10 s), for
build/vendelo and for a bare GTK + WebKitGTK window on an empty custom-scheme page.
Prints the ratios against the targets 1.5x (start) and 1.3x (memory). Without a display
it runs itself under Xvfb with a D-Bus session."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

VENDELO = "@VENDELO@"
BARE = "@BARE@"
RUNS = int(os.environ.get("VENDELO_BENCH_RUNS", "5"))
IDLE_SECONDS = 10


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid:
                found.append(int(entry))
        except OSError:
            pass
    return found


def tree_rss_kib(pid):
    total, todo = 0, [pid]
    while todo:
        p = todo.pop()
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            continue
        todo += children(p)
    return total


def one_run(program, measure_memory):
    home = tempfile.mkdtemp(prefix="vendelo-bench-")
    env = dict(os.environ)
    env.update({"HOME": home, "XDG_DATA_HOME": f"{home}/data", "XDG_CONFIG_HOME": f"{home}/config",
                "XDG_CACHE_HOME": f"{home}/cache", "XDG_STATE_HOME": f"{home}/state", "LOCALAPPDATA": f"{home}/data",
                "APPDATA": f"{home}/config", "VENDELO_REGISTRY_DIR": f"{home}/registry", "VENDELO_CURRENT_EXE": f"{home}/bin/vendelo",
                "VENDELO_STARTUP_MARK": f"{home}/mark", "WEBKIT_DISABLE_DMABUF_RENDERER": "1"})
    start = time.time_ns()
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.time() + 60
        while not os.path.exists(f"{home}/mark") or os.path.getsize(f"{home}/mark") == 0:
            if time.time() > deadline or process.poll() is not None:
                raise RuntimeError(f"{program} did not reach its first call")
            time.sleep(0.002)
        with open(f"{home}/mark") as f:
            startup_ms = (int(f.read().strip()) - start) / 1e6
        rss = None
        if measure_memory:
            time.sleep(IDLE_SECONDS)
            rss = tree_rss_kib(process.pid)
        return startup_ms, rss
    finally:
        for child in children(process.pid):
            try:
                os.kill(child, 15)
            except OSError:
                pass
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
        shutil.rmtree(home, ignore_errors=True)


def measure(program):
    starts, memory = [], []
    for i in range(RUNS):
        startup, rss = one_run(program, measure_memory=(i == 0))
        starts.append(startup)
        if rss is not None:
            memory.append(rss)
    return statistics.median(starts), memory[0]


def main():
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        os.execvp("dbus-run-session", ["dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1600x1000x24",
                                       sys.executable, os.path.abspath(__file__)])
    bare_start, bare_rss = measure(BARE)
    app_start, app_rss = measure(VENDELO)
    print(f"cold start to first call (median of {RUNS}): vendelo {app_start:.0f} ms, bare window {bare_start:.0f} ms, "
          f"ratio {app_start / bare_start:.2f}x (target 1.5x)")
    print(f"idle RSS after {IDLE_SECONDS} s, all processes: vendelo {app_rss / 1024:.1f} MiB, bare window {bare_rss / 1024:.1f} MiB, "
          f"ratio {app_rss / bare_rss:.2f}x (target 1.3x)")


if __name__ == "__main__":
    main()
