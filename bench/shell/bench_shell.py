#!/usr/bin/env python3
"""Shell benchmark: build/vendelo against a bare GTK + WebKitGTK window on an empty
custom-scheme page (build/bench/shell-bare-webview), in one run, the two taking turns
so that the machine's load falls on both alike.

Each start gets a private home. Measured: the cold start (exec to the page's first call
to the native side) and, after 10 s idle, the proportional set size (PSS, from
/proc/<pid>/smaps_rollup) summed over the process and its web processes, with the
summed RSS beside it. PSS is what the user pays: RSS counts the pages the processes
share once per process. Medians of VENDELO_BENCH_RUNS (5) starts each. Beside them the
anonymous memory (heaps, script, caches), which does not move with what else runs on the
machine: PSS divides each library page among every process that maps it (and USS counts a
page that no other process maps as private), so other programs' web processes change
both, unevenly.

Prints the figures per process kind, the ratios, and whether the targets hold: idle PSS
at most 1.1x the bare window, cold start at most 1.15x. `--detail` adds the idle PSS
split into anonymous, file and shared memory. Without a display it runs itself under
Xvfb with a D-Bus session."""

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
IDLE_SECONDS = float(os.environ.get("VENDELO_BENCH_IDLE", "10"))
TARGET_PSS = 1.1
TARGET_START = 1.15
FIELDS = ("Pss", "Rss", "Pss_Anon", "Pss_File", "Pss_Shmem")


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


def process_memory(pid):
    """KiB by field of FIELDS, or None for a process that is gone."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            lines = f.read().splitlines()
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
    except OSError:
        return None
    figures = dict.fromkeys(FIELDS, 0)
    for line in lines:
        key, _, rest = line.partition(":")
        if key in figures:
            figures[key] = int(rest.split()[0])
    return name, figures


def kind_of(name):
    # comm is cut to 15 characters ("WebKitWebProces", "WebKitNetworkPr").
    if "WebProces" in name:
        return "web"
    if "NetworkPr" in name:
        return "network"
    if "GPUProces" in name:
        return "gpu"
    return "ui"


def tree_memory(pid):
    """{kind: {field: KiB}} over the process and all its descendants."""
    kinds, todo = {}, [pid]
    while todo:
        p = todo.pop()
        found = process_memory(p)
        if found:
            name, figures = found
            into = kinds.setdefault("ui" if p == pid else kind_of(name), dict.fromkeys(FIELDS, 0))
            for key, value in figures.items():
                into[key] += value
        todo += children(p)
    return kinds


def one_run(program):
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
        time.sleep(IDLE_SECONDS)
        return startup_ms, tree_memory(process.pid)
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


class Figures:
    def __init__(self):
        self.starts, self.memory = [], []

    def add(self, run):
        self.starts.append(run[0])
        self.memory.append(run[1])

    def start(self):
        return statistics.median(self.starts)

    def total(self, field):
        return statistics.median(sum(k.get(field, 0) for k in m.values()) for m in self.memory)

    def kind(self, kind, field):
        return statistics.median(m.get(kind, {}).get(field, 0) for m in self.memory)


def mib(kib):
    return f"{kib / 1024:.1f}"


def verdict(ratio, target):
    return f"ratio {ratio:.2f}x, target {target}x: {'holds' if ratio <= target else 'does NOT hold'}"


def main():
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        os.execvp("dbus-run-session", ["dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1600x1000x24",
                                       sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    detail = "--detail" in sys.argv[1:]
    bare, app = Figures(), Figures()
    for _ in range(RUNS):
        bare.add(one_run(BARE))
        app.add(one_run(VENDELO))

    print(f"medians of {RUNS} starts each, taking turns; memory after {IDLE_SECONDS:.0f} s idle")
    print(f"cold start to first call: vendelo {app.start():.0f} ms, bare window {bare.start():.0f} ms, "
          f"{verdict(app.start() / bare.start(), TARGET_START)}")
    print(f"  each start, ms: vendelo {' '.join(f'{t:.0f}' for t in app.starts)}; bare window {' '.join(f'{t:.0f}' for t in bare.starts)}")
    print(f"idle PSS, all processes: vendelo {mib(app.total('Pss'))} MiB, bare window {mib(bare.total('Pss'))} MiB, "
          f"{verdict(app.total('Pss') / bare.total('Pss'), TARGET_PSS)}")
    print(f"idle RSS, all processes (shared pages counted per process): vendelo {mib(app.total('Rss'))} MiB, "
          f"bare window {mib(bare.total('Rss'))} MiB, ratio {app.total('Rss') / bare.total('Rss'):.2f}x")
    print(f"idle anonymous memory, all processes: vendelo {mib(app.total('Pss_Anon'))} MiB, "
          f"bare window {mib(bare.total('Pss_Anon'))} MiB, ratio {app.total('Pss_Anon') / bare.total('Pss_Anon'):.2f}x")
    holds = app.start() / bare.start() <= TARGET_START and app.total("Pss") / bare.total("Pss") <= TARGET_PSS
    print(f"  all targets: {'hold' if holds else 'NOT all hold'}")
    fields = FIELDS if detail else ("Pss", "Rss", "Pss_Anon")
    print("idle MiB by process" + "".join(f"  {f:>10}" for f in fields))
    for kind in ("ui", "web", "network", "gpu"):
        if not any(kind in m for m in app.memory + bare.memory):
            continue
        for label, figures in (("vendelo", app), ("bare", bare)):
            print(f"  {kind:8} {label:8}" + "".join(f"  {mib(figures.kind(kind, f)):>10}" for f in fields))


if __name__ == "__main__":
    main()
