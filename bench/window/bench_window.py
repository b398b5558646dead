#!/usr/bin/env python3
"""Window benchmark: build/vendelo with a library of 200 and one of 20,000 items, each
start in a private home (HOME, XDG, the custom folder, the registry and the session bus
all in a temporary folder), the two sizes taking turns so the machine's load falls on
both alike. Driven through WebKitWebDriver, as the GUI tests drive it.

Measured:
- the final grid: from the program's start (its process start time) to the frame that
  shows the last change of the page once the first library card is in it (a change to
  the document, an image or a font loaded), the page then still for QUIET_S; beside it, not a
  target, the first card's frame and how many changes came after it;
- how long the page waits for a command while the user launches an item (a click on its
  card) and while they edit one (hiding it from the card's menu): the page asks for a
  trivial command (get_custom_dir) every 20 ms, and the longest wait of any that was
  answered after the action began counts, until 2 s after the page shows its effect.
  Beside it, not a target, the longest wait of a D-Bus call that the native main thread
  answers itself (the page's own work left out).

Targets, on medians of VENDELO_BENCH_RUNS (3) starts each: at 20,000 items the longest
such wait at most 200 ms, and the final grid at most 2x the one at 200 items. It runs
itself under Xvfb with a D-Bus session of its own."""

import os
import statistics
import subprocess
import sys
import threading
import time

PRIVATE_SESSION = "@VENDELO_GUI_DIR@/on_private_session"
sys.path.insert(0, "@VENDELO_GUI_DIR@")
from vendelo_gui import APP_ID, Home, Session, wait_until  # noqa: E402

VENDELO = "@VENDELO@"
RUNS = int(os.environ.get("VENDELO_BENCH_RUNS", "3"))
SMALL, LARGE = 200, 20000
TARGET_WAIT_MS = 200
TARGET_GRID = 2.0
QUIET_S = 3.0  # the page unchanged this long: its grid is final
CARD = "[data-testid=sortable-card]"
PROGRAMS = 50  # items whose program exists and can be launched

# Every change of the page is followed to the second animation frame after it, the frame
# that shows it; the last such frame is the final grid. Changes before the first card are
# the page building up, not the grid.
GRID_WATCH = """
if (window.__grid === undefined) {
  const g = window.__grid = {first: null, last: null, changes: 0, late: !!document.querySelector(arguments[0])};
  const painted = (then) => requestAnimationFrame(() => requestAnimationFrame(() => then(performance.now())));
  const changed = () => {
    if (!document.querySelector(arguments[0])) return;
    const change = ++g.changes;
    painted((at) => {
      if (g.first === null) g.first = at;
      if (change === g.changes) g.last = at;
    });
  };
  new MutationObserver(changed).observe(document.documentElement,
    {childList: true, subtree: true, attributes: true, characterData: true});
  document.addEventListener('load', changed, true);
  if (document.fonts) document.fonts.addEventListener('loadingdone', changed);
  changed();
}
const g = window.__grid;
return {origin: performance.timeOrigin, now: performance.now(), first: g.first, last: g.last, changes: g.changes, late: g.late};
"""

PROBE = """
window.__waits = [];
window.__probing = true;
(async () => {
  while (window.__probing) {
    const start = performance.now();
    await window.vendelo.invoke('get_custom_dir');
    window.__waits.push([start, performance.now()]);
    await new Promise((r) => setTimeout(r, 20));
  }
})();
"""


def library_text(home, count):
    """data.velk with `count` items of every kind; the first PROGRAMS have a program on
    disk, a tenth of the rest an install path that exists."""
    lines = ["settings", "  language en", "  auto_detect true", "  default_collection all", "  installer_theme standard",
             "  theme default", "  auto_install_updates true", "  settings_version 1", "", "items"]
    sources = ("", "registry", "steam", "gog")
    for j in range(count):
        folder = os.path.join(home.root, "programs", f"p{j}")
        path = os.path.join(folder, "run.sh")
        if j < PROGRAMS or j % 10 == 1:
            os.makedirs(folder, exist_ok=True)
            with open(path, "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(path, 0o755)
        lines += [f"  item_{j}", f"    name Program {j}", f"    type {'APP' if j % 2 else 'GAME'}", "    gradient",
                  "      - #14b8a6", "      - #5eead4", f"    install_path {path}"]
        if sources[j % 4]:
            lines.append(f"    source {sources[j % 4]}")
        lines += [f"    added_at {1718000000000 + j}", "    hidden false", "    auto_update true"]
    return "\n".join(lines) + "\n"


def make_home(count):
    home = Home()
    # Refused at once: no catalog download or shared art during the run.
    home.env["VENDELO_BUCKET_URL"] = "http://127.0.0.1:9"
    os.makedirs(home.custom, exist_ok=True)
    with open(os.path.join(home.custom, "data.velk"), "w") as f:
        f.write(library_text(home, count))
    return home


def process_start(driver_pid):
    """Epoch seconds at which the driver's vendelo child started, from /proc."""
    hz = os.sysconf("SC_CLK_TCK")
    todo = [driver_pid]
    while todo:
        pid = todo.pop()
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    comm, rest = f.read().rsplit(")", 1)
                fields = rest.split()
                if int(fields[1]) != pid:
                    continue
                if comm.endswith("(vendelo"):
                    with open("/proc/uptime") as f:
                        uptime = float(f.read().split()[0])
                    return time.time() - (uptime - int(fields[19]) / hz)
                todo.append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    raise RuntimeError("no vendelo process under the driver")


def final_grid(count):
    """(session, home, ms from the program's start to the final grid, to the first card's
    frame, changes after the first card)."""
    home = make_home(count)
    session = Session(VENDELO, home, ["--automation"])
    started = process_start(session.driver.pid) * 1000

    def still():
        g = session.run(GRID_WATCH, CARD)
        return g if g["last"] is not None and g["now"] - g["last"] >= QUIET_S * 1000 else None

    g = wait_until(still, timeout=120, step=0.05)
    if not g:
        raise RuntimeError(f"no grid at {count} items, or one that never stood still")
    if g["late"]:
        # The watch began after the first card: both figures are then at most this late.
        print(f"  ({count} items: the first card was in the page before the watch began)", flush=True)
    return session, home, g["origin"] + g["last"] - started, g["origin"] + g["first"] - started, g["changes"] - 1


class BusProbe(threading.Thread):
    """Asks the application's action group over the session bus, one call after another:
    the native main thread answers these itself, so their waits leave out the page's own
    work. Each call starts a gdbus process, whose own cost is in every figure alike."""

    def __init__(self, env):
        super().__init__(daemon=True)
        self.env, self.waits, self.running = env, [], True
        self.start()

    def run(self):
        while self.running:
            start = time.time()
            gdbus_describe(self.env)
            self.waits.append((start, time.time()))
            time.sleep(0.02)

    def longest_since(self, began):
        self.running = False
        self.join()
        return max(((end - start) * 1000 for start, end in self.waits if end > began), default=0)


def gdbus_describe(env):
    subprocess.run(["gdbus", "call", "--session", "--dest", APP_ID, "--object-path", "/com/quorvane/vendelo",
                    "--method", "org.gtk.Actions.DescribeAll"], env=env, capture_output=True, timeout=60)


def longest_wait(session, action, done):
    """The longest command wait (ms) from `action` until 2 s after `done` holds, and the
    longest wait of a bus call to the native side over the same time."""
    session.run(PROBE)
    wait_until(lambda: session.run("return window.__waits.length >= 5;"))
    bus = BusProbe(session.env)
    time.sleep(0.2)
    began, began_wall = session.run("return performance.now();"), time.time()
    action()
    if not wait_until(done):
        raise RuntimeError("the action showed no effect")
    time.sleep(2)
    waits = session.run("window.__probing = false; return window.__waits;")
    return max(end - start for start, end in waits if end > began), bus.longest_since(began_wall)


def launch(session):
    target = f"{CARD}[data-item-id=item_0]"
    return longest_wait(session, lambda: session.click(target),
                        lambda: session.run("return !!document.querySelector('[data-testid=recent-banner][data-item-id=item_0]');"))


def edit(session):
    target = f"{CARD}[data-item-id=item_2]"

    def hide():
        # The menu is opened by its event, as the GUI tests do (a real right click leaves the
        # button held under the driver).
        session.run("const e = document.querySelector(arguments[0]); e.scrollIntoView({block: 'center'});"
                    " const r = e.getBoundingClientRect();"
                    " e.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, button: 2,"
                    " clientX: r.left + 20, clientY: r.top + 20}));", target)
        wait_until(lambda: session.run("return !!document.querySelector('[data-testid=card-menu-hide]');"))
        session.click("[data-testid=card-menu-hide]")

    return longest_wait(session, hide, lambda: not session.run("return !!document.querySelector(arguments[0]);", target))


def one_run(count):
    """(final grid, page wait during a launch, during an edit, bus wait during a launch, during an edit,
    first card, changes after it)."""
    session, home, grid_ms, first_ms, changes = final_grid(count)
    try:
        (launch_page, launch_bus), (edit_page, edit_bus) = launch(session), edit(session)
        return grid_ms, launch_page, edit_page, launch_bus, edit_bus, first_ms, changes
    finally:
        session.close()
        home.cleanup()


def target(held, what):
    print(f"target {'held' if held else 'MISSED'}: {what}", flush=True)


def main():
    # Always on a private bus and display of its own, never the user's session, as the GUI
    # tests run: what the bus starts on demand gets a temporary home too.
    if os.environ.get("VENDELO_BENCH_WINDOW") != "inside":
        os.environ["VENDELO_BENCH_WINDOW"] = "inside"
        sys.exit(subprocess.call([PRIVATE_SESSION, sys.executable, os.path.abspath(__file__)] + sys.argv[1:]))
    figures = {SMALL: [], LARGE: []}
    for _ in range(RUNS):
        for count in (SMALL, LARGE):
            figures[count].append(one_run(count))
            grid_ms, launch_ms, edit_ms, launch_bus, edit_bus, first_ms, changes = figures[count][-1]
            print(f"{count} items: final grid {grid_ms:.0f} ms (first card {first_ms:.0f} ms, {changes} changes after it),"
                  f" longest command wait during a launch {launch_ms:.0f} ms, during an edit {edit_ms:.0f} ms;"
                  f" bus call to the native side {launch_bus:.0f} / {edit_bus:.0f} ms", flush=True)
    med = {count: [statistics.median(run[i] for run in runs) for i in range(7)] for count, runs in figures.items()}
    print(f"medians of {RUNS} starts each, taking turns")
    for count in (SMALL, LARGE):
        print(f"  {count} items: final grid {med[count][0]:.0f} ms (first card {med[count][5]:.0f} ms, {med[count][6]:.0f}"
              f" changes after it), longest command wait: launch {med[count][1]:.0f} ms, edit {med[count][2]:.0f} ms;"
              f" longest bus call (gdbus start included): launch {med[count][3]:.0f} ms, edit {med[count][4]:.0f} ms")
    print(f"  first card at {LARGE:,} items against {SMALL}: {med[LARGE][5] / med[SMALL][5]:.2f}x (no target)")
    ratio = med[LARGE][0] / med[SMALL][0]
    target(ratio <= TARGET_GRID, f"final grid at {LARGE:,} items {med[LARGE][0]:.0f} ms, at {SMALL} items"
           f" {med[SMALL][0]:.0f} ms: {ratio:.2f}x (limit {TARGET_GRID}x)")
    for name, i in (("a launch", 1), ("an edit", 2)):
        runs = " ".join(f"{run[i]:.0f}" for run in figures[LARGE])
        target(med[LARGE][i] <= TARGET_WAIT_MS, f"at {LARGE:,} items the longest command wait during {name}"
               f" {med[LARGE][i]:.0f} ms (median; runs {runs}; at {SMALL} items {med[SMALL][i]:.0f} ms; limit {TARGET_WAIT_MS} ms)")


if __name__ == "__main__":
    main()
