"""The library view in the real window against the native side: a title detected from the
catalog and an item added by hand are shown; a click launches the detected one (its program
runs); a drag reorders a section; the editor renames the hand-added item and moves its icon;
and data.velk holds the launch, the new name and the icon's placement."""

import json
import os
import stat
import struct
import subprocess
import sys
import zlib

from vendelo_gui import Checks, Home, Session, wait_until

binary = sys.argv[1]
cli = os.path.join(os.path.dirname(os.path.abspath(binary)), "vendelo-cli")
home = Home()
# Refused at once: no shared art and no catalog download, so the catalog below stays.
home.env["VENDELO_BUCKET_URL"] = "http://127.0.0.1:9"
check = Checks()


def png(path, width, height):
    """A plain opaque PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"\x30\x90\xe0" * width for _ in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def program(path):
    """A program that notes each start beside itself."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write('#!/bin/sh\necho started >> "$(dirname "$0")/started"\n')
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


lad = home.env["LOCALAPPDATA"]
detected_exe = program(os.path.join(lad, "StarField", "star.sh"))
notes_exe = program(os.path.join(home.root, "apps", "notes", "notes.sh"))
rally_exe = program(os.path.join(home.root, "games", "rally", "rally.sh"))
os.makedirs(os.path.join(home.custom, "apps"), exist_ok=True)
icon = os.path.join(home.custom, "apps", "notes_icon.png")
png(icon, 64, 64)
with open(os.path.join(home.custom, "catalog.velk"), "w") as f:
    f.write('games\n  starfield\n    name Star Field\n    type GAME\n    gradient\n      - "#112233"\n      - "#445566"\n'
            '    paths\n      - "{localappdata}/StarField/star.sh"\n')


def library_file():
    out = subprocess.run([cli, "velk", os.path.join(home.custom, "data.velk")], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)["items"]


def add(item):
    subprocess.run([cli, "invoke", "upsert_item", json.dumps({"item": item})], env=home.env, capture_output=True, check=True)


add({"id": "notes", "name": "Notes", "type": "APP", "gradient": ["#14b8a6", "#5eead4"], "installPath": notes_exe, "addedAt": 1, "iconPath": icon})
add({"id": "rally", "name": "Rally", "type": "GAME", "gradient": ["#ad46ff", "#cd8aff"], "installPath": rally_exe, "addedAt": 2})

session = Session(binary, home, ["--automation"])

ids_of = ("const g = document.querySelector(`[data-grid-key=${arguments[0]}]`);"
          " return g ? Array.from(g.querySelectorAll('[data-testid=sortable-card]')).map(e => e.getAttribute('data-item-id')) : null;")
centre = ("const e = document.querySelector(arguments[0]); e.scrollIntoView({block: 'center'});"
          " const r = e.getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];")


def card(grid, id):
    return f"[data-grid-key={grid}] [data-testid=sortable-card][data-item-id={id}]"


def wait_value(script, want, *args):
    wait_until(lambda: session.run(script, *args) == want)
    return session.run(script, *args)


def pointer(steps):
    """Real pointer input through the driver: `steps` are ("move", x, y), ("down",) and ("up",)."""
    actions = []
    for step in steps:
        if step[0] == "move":
            actions.append({"type": "pointerMove", "origin": "viewport", "x": step[1], "y": step[2], "duration": 20})
        else:
            actions.append({"type": "pointer" + step[0].capitalize(), "button": 0})
    session._request("POST", f"/session/{session.id}/actions",
                     {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": actions}]})
    session._request("DELETE", f"/session/{session.id}/actions")


def drag(selector_from, selector_to):
    x0, y0 = session.run(centre, selector_from)
    x1, y1 = session.run(centre, selector_to)
    steps = [("move", x0, y0), ("down",)] + [("move", x0 + (x1 - x0) * i // 10, y0 + (y1 - y0) * i // 10 + 1) for i in range(1, 11)]
    # Several moves over the target, so the section has seen it under the dragged card before the release.
    steps += [("move", x1 + dx, y1) for dx in (1, 0, 1, 0)] + [("up",)]
    pointer(steps)


def type_into(css, text):
    found = session._request("POST", f"/session/{session.id}/element", {"using": "css selector", "value": css})
    element = next(iter(found.values()))
    session._request("POST", f"/session/{session.id}/element/{element}/clear", {})
    session._request("POST", f"/session/{session.id}/element/{element}/value", {"text": text})


try:
    everything = wait_value(ids_of, ["starfield", "notes", "rally"], "all_all")
    check.equal("the detected title and the hand-added items are shown", everything, ["starfield", "notes", "rally"])
    check.equal("the detected title comes from the catalog",
                next(i["source"] for i in session.invoke("get_library")["ok"]["items"] if i["id"] == "starfield"), "catalog")
    check.equal("the games row", session.run(ids_of, "games_all"), ["starfield", "rally"])

    # A click launches the detected title: its program runs and the launch is recorded.
    session.click(card("all_all", "starfield"))
    started = os.path.join(os.path.dirname(detected_exe), "started")
    check.true("the detected program ran", wait_until(lambda: os.path.exists(started)))
    check.true("the launch is in data.velk", wait_until(lambda: library_file().get("starfield", {}).get("last_launched", 0) > 0))

    # The launch brings a recent banner above the grids; the drag measures the cards after it.
    check.true("the launched title is in the recent banner", wait_until(
        lambda: session.run("return !!document.querySelector('[data-testid=recent-banner][data-item-id=starfield]');")))
    # A drag in the all grid reorders it and keeps the order for that section only.
    drag(card("all_all", "starfield"), card("all_all", "rally"))
    moved = wait_value(ids_of, ["notes", "rally", "starfield"], "all_all")
    check.equal("the drag reorders the all grid", moved, ["notes", "rally", "starfield"])
    stored = session.run("return JSON.parse(localStorage.getItem('vendelo_order'));")
    check.equal("the order is stored for that section", stored, {"all_all": ["notes", "rally", "starfield"]})
    check.equal("the drag launched nothing", open(started).read().count("started"), 1)

    # The editor, from the card's menu: a new name, and the icon moved by a drag on its preview.
    # The menu is opened by its event: after a real right-button press WebKitGTK under the driver
    # keeps that button down, and the next press would be a chord without its own pointerdown.
    session.run("const e = document.querySelector(arguments[0]); const r = e.getBoundingClientRect();"
                " e.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, button: 2,"
                " clientX: r.left + 20, clientY: r.top + 20}));", card("apps_all", "notes"))
    session.wait_for("return !!document.querySelector('[data-testid=card-menu]');")
    session.click("[data-testid=card-menu-edit]")
    session.wait_for("return !!document.querySelector('[data-testid=item-editor]');")
    # Lower-case text: the driver types capitals as lower-case letters under Xvfb.
    type_into("[data-testid=editor-name]", "notes two")
    session.wait_for("const i = document.querySelector('[data-testid=art-preview-icon] img'); return !!i && i.complete && i.naturalWidth > 0;")
    px, py = session.run(centre, "[data-testid=art-preview-icon]")
    pointer([("move", px, py), ("down",)] + [("move", px + 11 * i, py) for i in range(1, 5)] + [("up",)])
    session.click("[data-testid=editor-save]")
    session.wait_for("return !document.querySelector('[data-testid=item-editor]');")
    saved = wait_until(lambda: library_file().get("notes", {}).get("name") == "notes two" and library_file()["notes"])
    check.equal("the new name is in data.velk", saved and saved["name"], "notes two")
    placed = saved.get("icon_transform", {}) if saved else {}
    check.equal("the icon's placement is in data.velk", (placed.get("scale"), round(placed.get("x", 0)), placed.get("y")), (1, 26, 0))
    check.equal("the icon path is kept", saved and saved.get("icon_path"), icon)
    check.equal("the card shows the new name",
                wait_value("const e = document.querySelector(arguments[0] + ' [data-testid=card-title]'); return e && e.textContent;",
                           "notes two", card("apps_all", "notes")), "notes two")
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
