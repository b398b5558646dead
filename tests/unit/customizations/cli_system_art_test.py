"""Disk figures, machine statistics and custom art through vendelo-cli: drive C: is the
mapped folder's file system, a native path is measured on the mount that holds it, a
path on no volume gets the fixed fallback; art is copied with its time kept, found,
and deleted only inside the custom folder."""

import json
import os
import subprocess
import sys
import tempfile

cli = sys.argv[1]
failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def run(command, args, env):
    r = subprocess.run([cli, "invoke", command, json.dumps(args)], env=env, capture_output=True, text=True, timeout=60)
    value = json.loads(r.stdout, object_pairs_hook=lambda pairs: pairs) if r.returncode == 0 else None
    return r, value


def sizes(folder):
    s = os.statvfs(folder)
    return s.f_blocks * s.f_frsize


def holding_mount(path):
    # The deepest ancestor that is a mount point.
    path = os.path.realpath(path)
    while not os.path.ismount(path):
        path = os.path.dirname(path)
    return path


with tempfile.TemporaryDirectory() as root:
    os.makedirs(f"{root}/c/games")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": f"{root}/home", "LOCALAPPDATA": f"{root}/local",
           "APPDATA": f"{root}/roaming", "VENDELO_REGISTRY_DIR": f"{root}/registry", "VENDELO_CURRENT_EXE": f"{root}/bin/vendelo",
           "VENDELO_DRIVE_MAP": f"C={root}/c"}
    custom = f"{root}/local/Quorvane/Vendelo/custom"

    # get_disk_info
    r, info = run("get_disk_info", {"path": "c:\\games\\x"}, env)
    expect("drive C: exit", (r.returncode, r.stderr), (0, ""))
    if info:
        expect("keys in order", [k for k, _ in info], ["drive", "available", "total", "used"])
        info = dict(info)
        expect("drive text", info["drive"], "C:")
        expect("size of the mapped folder's file system", info["total"], sizes(f"{root}/c"))
        expect("used is total minus free", info["used"], info["total"] - info["available"])

    r, info = run("get_disk_info", {"path": "games\\x"}, env)
    expect("fallback", dict(info or []), {"drive": "GA", "available": 536870912000, "total": 1099511627776, "used": 536870912000})

    r, info = run("get_disk_info", {"path": f"{root}/c/games"}, env)
    info = dict(info or [])
    expect("a native path's drive is its mount point", info.get("drive"), holding_mount(f"{root}/c/games"))
    expect("and its figures that file system's", info.get("total"), sizes(f"{root}/c/games"))

    r, info = run("get_disk_info", {}, env)
    expect("missing path", (r.returncode, r.stderr),
           (1, "invalid args `path` for command `get_disk_info`: command get_disk_info missing required key path\n"))

    # get_system_stats
    r, stats = run("get_system_stats", {}, env)
    expect("stats exit", (r.returncode, r.stderr), (0, ""))
    if stats:
        expect("stats keys in order", [k for k, _ in stats], ["cpuUsage", "memoryUsed", "memoryTotal", "diskUsed", "diskTotal"])
        stats = dict(stats)
        expect("load in range", 0 <= stats["cpuUsage"] <= 100, True)
        expect("memory", 0 < stats["memoryTotal"] and stats["memoryUsed"] <= stats["memoryTotal"], True)
        expect("system disk is drive C:", stats["diskTotal"], sizes(f"{root}/c"))

    # copy_asset, find_custom_asset, delete_asset
    source = f"{root}/c/pics/Logo.PNG"
    os.makedirs(os.path.dirname(source))
    with open(source, "wb") as f:
        f.write(b"logo")
    os.utime(source, ns=(1_500_000_000_123_456_789, 1_500_000_000_123_456_789))

    art = {"source": "C:\\pics\\Logo.PNG", "itemId": "hk", "assetType": "object", "itemType": "game"}
    r, copied = run("copy_asset", art, env)
    expect("copy exit", (r.returncode, r.stderr), (0, ""))
    if copied:
        name = os.path.basename(copied)
        expect("into custom/games", os.path.dirname(copied), f"{custom}/games")
        expect("named id_type_ms.png", name.startswith("hk_object_") and name.endswith(".png") and name[10:-4].isdigit(), True)
        expect("time kept", os.stat(copied).st_mtime_ns, 1_500_000_000_123_456_789)

        r, found = run("find_custom_asset", {"id": "hk", "kind": "object"}, env)
        expect("found", found, copied)
        r, found = run("find_custom_asset", {"id": "hk", "kind": "icon"}, env)
        expect("icons are searched in apps", (r.returncode, found), (0, None))

        r, _ = run("delete_asset", {"path": copied}, env)
        expect("deleted", (r.returncode, r.stdout, os.path.exists(copied)), (0, "null\n", False))

    r, _ = run("copy_asset", dict(art, itemId="../../x"), env)
    expect("hostile id", (r.returncode, r.stderr), (1, "art name would leave its folder: ../../x_object\n"))
    r, _ = run("copy_asset", dict(art, source=f"{root}/missing.png"), env)
    expect("missing source", (r.returncode, r.stderr), (1, "copy failed: No such file or directory\n"))

    r, _ = run("delete_asset", {"path": source}, env)
    expect("outside refused", (r.returncode, r.stderr, os.path.exists(source)),
           (1, f"refusing to delete a file outside the custom folder: {source}\n", True))
    r, _ = run("delete_asset", {"path": "https://cdn.example.com/a.png"}, env)
    expect("a web address", (r.returncode, r.stdout), (0, "null\n"))

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
