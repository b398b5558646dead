#!/usr/bin/env python3
"""Shell benchmark: build/vendelo against a bare GTK + WebKitGTK window on an empty
custom-scheme page (build/bench/shell-bare-webview), in one run, the two taking turns
so that the machine's load falls on both alike.

Both renderer settings are measured, each against the bare window under the same
setting: WEBKIT_DISABLE_DMABUF_RENDERER=1 (as `make run` starts it) and unset (as a
user who starts build/vendelo or a desktop entry gets it).

Each start gets a private home (HOME, the XDG folders, a runtime folder) and its own
D-Bus session bus, started with that environment, so that nothing the window asks the
bus for (the Secret Service, say) starts a service with the runner's home. The bus and
what it starts are not counted. Measured: the cold start (exec to the page's first call
to the native side) and, after 10 s idle, summed over the process and its web
processes from /proc/<pid>/smaps_rollup, the proportional set size (PSS) and the
anonymous memory (heaps, script, caches, backing stores), with the RSS beside them.
PSS is what the user pays, but it divides each library page among every process that
maps it, so it moves with whatever else runs on the machine; the anonymous memory
does not. The anonymous memory is summed as Pss_Anon, which counts each page once: the
window's request helper is a fork of it and shares its heap copy-on-write, which the
plain Anonymous figures (printed beside it) count in both. Medians of
VENDELO_BENCH_RUNS (5) starts each.

Targets, one "target held:" / "target MISSED:" line each: the start at most 1.25x the
bare window and the anonymous memory of all processes at most 1.2x, under either
setting; idle PSS at most 1.1x with the variable set. `--detail` adds the idle memory
split into anonymous, file and shared PSS. It runs itself under Xvfb."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

VENDELO = "@VENDELO@"
BARE = "@BARE@"
WITH_XVFB = "@WITH_XVFB@"
RUNS = int(os.environ.get("VENDELO_BENCH_RUNS", "5"))
IDLE_SECONDS = float(os.environ.get("VENDELO_BENCH_IDLE", "10"))
TARGET_PSS = 1.1
TARGET_START = 1.25
TARGET_ANON = 1.2
FIELDS = ("Pss", "Rss", "Anonymous", "Pss_Anon", "Pss_File", "Pss_Shmem")
# The renderer settings: the value of WEBKIT_DISABLE_DMABUF_RENDERER, None for unset.
SETTINGS = (("variable set", "1"), ("default renderer", None))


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
    return "helpers"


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


def private_environment(home, dmabuf_disabled):
    """The environment of one start: everything that names a user's folder points into home."""
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("XDG_", "DBUS_", "WAYLAND_")) and key not in ("WEBKIT_DISABLE_DMABUF_RENDERER", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK")}
    runtime = f"{home}/runtime"
    os.makedirs(runtime, mode=0o700)
    env.update({"HOME": home, "XDG_DATA_HOME": f"{home}/data", "XDG_CONFIG_HOME": f"{home}/config",
                "XDG_CACHE_HOME": f"{home}/cache", "XDG_STATE_HOME": f"{home}/state", "XDG_RUNTIME_DIR": runtime,
                "LOCALAPPDATA": f"{home}/data", "APPDATA": f"{home}/config", "VENDELO_REGISTRY_DIR": f"{home}/registry",
                "VENDELO_CURRENT_EXE": f"{home}/bin/vendelo", "VENDELO_STARTUP_MARK": f"{home}/mark",
                "GDK_BACKEND": "x11"})
    if dmabuf_disabled is not None:
        env["WEBKIT_DISABLE_DMABUF_RENDERER"] = dmabuf_disabled
    return env


def start_bus(env):
    """A session bus of this start's own, started with its environment (so are the services it
    starts); returns the bus daemon's pid and sets DBUS_SESSION_BUS_ADDRESS in env."""
    address = f"unix:path={env['XDG_RUNTIME_DIR']}/bus"
    out = subprocess.run(["dbus-daemon", "--session", "--fork", "--nopidfile", f"--address={address}", "--print-pid=1"],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True, text=True).stdout
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    return int(out.split()[0])


def end_tree(pid):
    """Ends a process and its descendants (children first), started by this script."""
    for child in children(pid):
        end_tree(child)
    try:
        os.kill(pid, 15)
    except OSError:
        pass


def started_with(home):
    """The processes whose environment has HOME=home: only what this script's starts made."""
    mark = f"\0HOME={home}\0".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if mark in b"\0" + f.read():
                    found.append(int(entry))
        except OSError:
            pass
    return found


def one_run(program, dmabuf_disabled):
    home = tempfile.mkdtemp(prefix="vendelo-bench-")
    env = private_environment(home, dmabuf_disabled)
    bus = start_bus(env)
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
            end_tree(child)
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
        end_tree(bus)
        # What the bus started may have left it (a keyring daemon forks itself away); all of
        # it has this start's home.
        for pid in started_with(home):
            end_tree(pid)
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


def report_target(held, what):
    print(f"target {'held' if held else 'MISSED'}: {what}", flush=True)


def ratio_target(what, app, bare, unit, limit):
    ratio = app / bare
    report_target(ratio <= limit, f"{what}: vendelo {app:.1f} {unit}, bare window {bare:.1f} {unit}, {ratio:.2f}x (limit <= {limit}x)")


def main():
    # Always a display of its own: a desktop's display would want the runner's X authority
    # (in the real home) and bring the desktop's own services into what is measured.
    if not os.environ.get("VENDELO_BENCH_XVFB"):
        os.environ["VENDELO_BENCH_XVFB"] = "1"
        os.execv(sys.executable, [sys.executable, WITH_XVFB, sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    detail = "--detail" in sys.argv[1:]
    figures = {name: (Figures(), Figures()) for name, _ in SETTINGS}
    for _ in range(RUNS):
        for name, value in SETTINGS:
            bare, app = figures[name]
            bare.add(one_run(BARE, value))
            app.add(one_run(VENDELO, value))

    print(f"medians of {RUNS} starts each, taking turns; memory after {IDLE_SECONDS:.0f} s idle")
    fields = FIELDS if detail else ("Pss", "Rss", "Pss_Anon", "Anonymous")
    for name, value in SETTINGS:
        bare, app = figures[name]
        setting = f"WEBKIT_DISABLE_DMABUF_RENDERER={value}" if value else "WEBKIT_DISABLE_DMABUF_RENDERER unset"
        print(f"\n{name} ({setting})")
        print(f"  each start, ms: vendelo {' '.join(f'{t:.0f}' for t in app.starts)}; bare window {' '.join(f'{t:.0f}' for t in bare.starts)}")
        print(f"  idle RSS, all processes (shared pages counted per process): vendelo {mib(app.total('Rss'))} MiB, "
              f"bare window {mib(bare.total('Rss'))} MiB, ratio {app.total('Rss') / bare.total('Rss'):.2f}x")
        print(f"  idle PSS, all processes: vendelo {mib(app.total('Pss'))} MiB, bare window {mib(bare.total('Pss'))} MiB, "
              f"ratio {app.total('Pss') / bare.total('Pss'):.2f}x")
        print(f"  idle anonymous memory, all processes, each page once (Pss_Anon): vendelo {mib(app.total('Pss_Anon'))} MiB, "
              f"bare window {mib(bare.total('Pss_Anon'))} MiB, ratio {app.total('Pss_Anon') / bare.total('Pss_Anon'):.2f}x")
        print(f"  idle Anonymous summed per process (shared copy-on-write pages counted per process): vendelo "
              f"{mib(app.total('Anonymous'))} MiB, bare window {mib(bare.total('Anonymous'))} MiB, "
              f"ratio {app.total('Anonymous') / bare.total('Anonymous'):.2f}x")
        print("  idle MiB by process" + "".join(f"  {f:>10}" for f in fields))
        for kind in ("ui", "web", "network", "gpu", "helpers"):
            if not any(kind in m for m in app.memory + bare.memory):
                continue
            for label, f in (("vendelo", app), ("bare", bare)):
                print(f"    {kind:8} {label:8}" + "".join(f"  {mib(f.kind(kind, field)):>10}" for field in fields))
    print()
    for name, value in SETTINGS:
        bare, app = figures[name]
        ratio_target(f"shell start to the first call, {name}", app.start(), bare.start(), "ms", TARGET_START)
        ratio_target(f"shell idle anonymous memory of all processes, {name}", app.total("Pss_Anon") / 1024,
                     bare.total("Pss_Anon") / 1024, "MiB", TARGET_ANON)
        if value:
            ratio_target(f"shell idle PSS of all processes, {name}", app.total("Pss") / 1024, bare.total("Pss") / 1024,
                         "MiB", TARGET_PSS)


if __name__ == "__main__":
    main()
