"""A package's whole life through vendelo-cli, in a private home: install it, start the
program from its desktop shortcut, find it in the library, uninstall it; and a missing
package file. Usage: install_cli_test.py VENDELO-CLI"""

import configparser
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from cli_test import check, failures, home_vars  # noqa: E402

cli = sys.argv[1]
root = tempfile.mkdtemp(prefix="vendelo-cli-install-")


h = lambda *p: os.path.join(root, *p)
env = dict(os.environ)
for key in ("VENDELO_SHORTCUTS", "VENDELO_POWERSHELL", "XDG_RUNTIME_DIR"):
    env.pop(key, None)
env.update(home_vars(h))
os.makedirs(h("home", "Desktop"))
os.makedirs(h("registry"))


def invoke(command, args=None, environment=None):
    """(result or None, error text or None, [(event name, payload)])."""
    argv = [cli, "invoke", command] + ([json.dumps(args)] if args is not None else [])
    run = subprocess.run(argv, env=environment or env, capture_output=True, text=True, timeout=300)
    events, errors = [], []
    for line in run.stderr.splitlines():
        if line.startswith("event "):
            name, _, payload = line[len("event "):].partition(" ")
            events.append((name, json.loads(payload)))
        else:
            errors.append(line)
    if run.returncode == 0:
        return json.loads(run.stdout), None, events
    # The error text is the last line; a line before it may log the cause chain.
    return None, errors[-1] if errors else "", events


def registry_has(key_name):
    path = h("registry", "HKCU.json")
    if not os.path.exists(path):
        return False
    with open(path) as f:
        return key_name.lower() in f.read().lower()


try:
    # The package: a velk manifest, a shell-script "program" that leaves a marker where it
    # runs, and a data file, with stored and deflated entries (an outside zip writer).
    marker = h("launched")
    package = h("Fancy Game.vdpkg")
    with zipfile.ZipFile(package, "w") as z:
        z.writestr("manifest.velk",
                   "id com.e2e.fancy\nname Fancy Game\nversion \"2.0\"\ntype game\nexecutable bin/fancy.sh\nsize 99\n"
                   "gradient\n  - \"#101010\"\n  - \"#202020\"\nshortcuts\n  desktop true\n  start_menu true\n")
        z.writestr("files/bin/fancy.sh", f"#!/bin/sh\necho \"ran $0 $#\" > '{marker}'\n", zipfile.ZIP_DEFLATED)
        z.writestr("files/data/level 1.txt", "level one\n" * 200, zipfile.ZIP_DEFLATED)
        z.writestr("files/docs/", "")
    folder = h("Games", "Fancy Game")

    result, error, events = invoke("install_vdpkg", {"opts": {
        "vdpkgPath": package, "installPath": folder, "shortcutsDesktop": True, "shortcutsStartMenu": True}})
    check("install answer", (result, error), (None, None))
    progress = [p for n, p in events if n == "install-progress"]
    steps = [p["step"] for p in progress]
    check("install steps", [s for i, s in enumerate(steps) if i == 0 or steps[i - 1] != s],
          ["preparing", "extracting", "shortcuts", "registering", "done"])
    check("last extraction event", progress[steps.index("shortcuts") - 1]["pct"], 0.85)
    check("final event", progress[-1], {"step": "done", "pct": 1.0, "message": "", "done": True, "error": None, "id": "com.e2e.fancy"})
    check("every event names the package's item", sorted({p["id"] for p in progress}), ["com.e2e.fancy"])
    check("library-changed before done", [n for n, _ in events][-2:], ["library-changed", "install-progress"])
    with open(os.path.join(folder, "data", "level 1.txt")) as f:
        check("deflated file", f.read(), "level one\n" * 200)
    check("folder entry", os.path.isdir(os.path.join(folder, "docs")), True)

    def exec_argv(path):
        entry = configparser.ConfigParser(interpolation=None, strict=True)
        entry.optionxform = str
        entry.read(path)
        return [a.replace("%%", "%") for a in shlex.split(entry["Desktop Entry"]["Exec"])]

    # The desktop shortcut starts the installed program.
    desktop = h("home", "Desktop", "Fancy Game.desktop")
    start_menu_folder = h("home", ".local", "share", "applications", "Quorvane")
    start_menu = os.path.join(start_menu_folder, "Fancy Game.desktop")
    program = os.path.join(folder, "bin", "fancy.sh")
    check("start-menu shortcut", exec_argv(start_menu) if os.path.exists(start_menu) else None, [program])
    argv = exec_argv(desktop)
    check("Exec argv", argv, [program])
    try:
        subprocess.run(argv, env=env, timeout=300, check=True)
        with open(marker) as f:
            check("program ran from its shortcut", f.read(), f"ran {program} 0\n")
    except OSError as e:
        check("program ran from its shortcut", str(e), "")

    uninstall_link = os.path.join(folder, "Uninstall Fancy Game.desktop")
    check("uninstall shortcut", exec_argv(uninstall_link) if os.path.exists(uninstall_link) else None,
          [h("opt", "vendelo"), "vendelo://uninstall/com.e2e.fancy"])
    check("uninstall entry written", registry_has("Vendelo.com.e2e.fancy"), True)

    library, error, _ = invoke("get_library")
    items = [i for i in (library or {}).get("items", []) if i.get("id") == "com.e2e.fancy"]
    check("library item", [(i["name"], i["type"], i["installPath"], i["source"], i["version"], i["installed"])
                           for i in items],
          [("Fancy Game", "GAME", program, "store", "2.0", True)])

    # The array form of the options; a reinstall replaces the item and takes autoUpdate.
    result, error, _ = invoke("install_vdpkg", {"opts": [package, folder, False, False, None, True]})
    check("reinstall, array form", (result, error), (None, None))
    library, error, _ = invoke("get_library")
    check("one item, now auto-updating", [i["autoUpdate"] for i in (library or {}).get("items", [])
                                          if i.get("id") == "com.e2e.fancy"], [True])
    result, error, _ = invoke("install_vdpkg", {"opts": [package, folder, False, False]})
    check("array of four", error, "invalid args `opts` for command `install_vdpkg`: "
                                  "invalid length 4, expected struct InstallOptions with 6 elements")

    plan, error, _ = invoke("find_uninstaller", {"id": "com.e2e.fancy"})
    check("uninstall plan", plan, {"method": "store", "target": folder, "display": folder})

    # The plan the page would pass back, then everything the install made is gone.
    result, error, events = invoke("uninstall_item", {"id": "com.e2e.fancy", "method": "store", "target": folder})
    check("uninstall answer", (result, error), (None, None))
    check("uninstall events", [n for n, _ in events], ["library-changed"])
    check("folder gone", os.path.exists(folder), False)
    check("parent kept", os.path.isdir(h("Games")), True)
    check("shortcuts gone", (os.path.exists(desktop), os.path.exists(start_menu)), (False, False))
    check("empty start-menu folder gone", os.path.exists(start_menu_folder), False)
    check("uninstall entry gone", registry_has("Vendelo.com.e2e.fancy"), False)
    library, error, _ = invoke("get_library")
    check("item gone", [i["id"] for i in (library or {}).get("items", []) if i.get("id") == "com.e2e.fancy"], [])
    plan, error, _ = invoke("find_uninstaller", {"id": "com.e2e.fancy"})
    check("no plan after uninstall", error, "item not found: com.e2e.fancy")
    result, error, _ = invoke("uninstall_item", {"id": "com.e2e.fancy", "method": "store", "target": folder})
    check("second uninstall refused", error, "refusing to delete unsafe path: " + folder)

    # A missing package: the manifest cannot be read, so the command fails with that text
    # and the only event is the first one (no "error" event for this failure), naming no item.
    missing = h("no such.vdpkg")
    result, error, events = invoke("install_vdpkg", {"opts": {
        "vdpkgPath": missing, "installPath": h("Games", "Missing"), "shortcutsDesktop": True,
        "shortcutsStartMenu": True}})
    check("missing package answer", error, "cannot open " + missing)
    check("missing package events", events, [("install-progress", {
        "step": "preparing", "pct": 0.0, "message": "Reading package manifest...", "done": False, "error": None, "id": None})])
    check("missing package made no folder", os.path.exists(h("Games", "Missing")), False)

    # Run as installed, without the injected executable: the launcher written is the
    # window program beside vendelo-cli, which opens the links; vendelo-cli cannot.
    plain_env = {k: v for k, v in env.items() if k != "VENDELO_CURRENT_EXE"}
    second = h("Games", "Second")
    result, error, _ = invoke("install_vdpkg", {"opts": {
        "vdpkgPath": package, "installPath": second, "shortcutsDesktop": False, "shortcutsStartMenu": False}},
        plain_env)
    check("install without an injected executable", (result, error), (None, None))
    window_program = os.path.join(os.path.dirname(os.path.realpath(cli)), "vendelo")
    link = os.path.join(second, "Uninstall Fancy Game.desktop")
    check("uninstall shortcut names the window program",
          exec_argv(link)[0] if os.path.exists(link) else None, window_program)

    def strings(node):
        if isinstance(node, dict):
            return [s for v in node.values() for s in strings(v)]
        if isinstance(node, list):
            return [s for v in node for s in strings(v)]
        return [node] if isinstance(node, str) else []
    with open(h("registry", "HKCU.json")) as f:
        check("uninstall entry names the window program",
              f'"{window_program}" vendelo://uninstall/com.e2e.fancy' in strings(json.load(f)), True)
finally:
    shutil.rmtree(root, ignore_errors=True)

print(f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)
