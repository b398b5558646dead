"""The scan dialog in the real window: two programs recorded in a registry store document
are found, one known to the catalog by its name and one unknown; both are added, the known
one under its catalog id, name, type and colours, the unknown one under a new id with the
type the user chose; data.velk holds both and the library shows their cards."""

import json
import os
import subprocess
import sys

from vendelo_gui import Checks, Home, Session, wait_until

binary = sys.argv[1]
cli = os.path.join(os.path.dirname(os.path.abspath(binary)), "vendelo-cli")
home = Home()
# Refused at once: no shared art and no catalog download, so the catalog below stays.
home.env["VENDELO_BUCKET_URL"] = "http://127.0.0.1:9"
check = Checks()

star = os.path.join(home.root, "Programs", "Star Field")
notes = os.path.join(home.root, "Programs", "Notes Pad")
for folder in (star, notes):
    os.makedirs(folder)
uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
with open(os.path.join(home.env["VENDELO_REGISTRY_DIR"], "HKCU.json"), "w") as f:
    json.dump({uninstall + "StarField": {"DisplayName": "Star Field", "InstallLocation": star},
               uninstall + "NotesPad": {"DisplayName": "Notes Pad", "InstallLocation": notes}}, f)
os.makedirs(home.custom, exist_ok=True)
# Known by its name only: its own path does not exist, so start-up does not detect it.
with open(os.path.join(home.custom, "catalog.velk"), "w") as f:
    f.write('games\n  starfield\n    name Star Field\n    type GAME\n    gradient\n      - "#112233"\n      - "#445566"\n'
            '    paths\n      - "{localappdata}/Nowhere/star.sh"\n')


def library_file():
    path = os.path.join(home.custom, "data.velk")
    if not os.path.exists(path):
        return {}
    out = subprocess.run([cli, "velk", path], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)["items"]


session = Session(binary, home, ["--automation"])
try:
    session.wait_for("return !!document.querySelector('[data-testid=library-view]');")
    check.equal("nothing in the library yet", library_file(), {})
    session.click("[data-testid=open-settings]")
    session.click("[data-testid=settings-scan]")
    session.wait_for("return !!document.querySelector('[data-testid=scan-dialog]');")
    session.click("[data-testid=scan-start]")
    session.wait_for("return document.querySelectorAll('[data-testid=scan-row]').length === 3;")
    rows = session.run("return Array.from(document.querySelectorAll('[data-testid=scan-row]')).map(r =>"
                       " [r.querySelector('[data-testid=scan-row-name]').textContent, r.querySelector('[data-testid=scan-badge]').textContent]);")
    # The launcher's own uninstall entry is found too.
    check.equal("the programs of the registry, with their origin", sorted(rows),
                [["Notes Pad", "Windows"], ["Star Field", "Windows"], ["Vendelo", "Windows"]])

    mark = ("Array.from(document.querySelectorAll('[data-testid=scan-row]'))"
            ".find(r => r.querySelector('[data-testid=scan-row-name]').textContent === arguments[0]).setAttribute('data-journey', arguments[1]);")
    session.run(mark, "Notes Pad", "notes")
    session.run(mark, "Vendelo", "self")
    # The launcher itself is marked as already there and not picked; the others are.
    picked = ("return Array.from(document.querySelectorAll('[data-testid=scan-row]')).map(r =>"
              " [r.querySelector('[data-testid=scan-row-name]').textContent, r.getAttribute('data-selected'),"
              " !!r.querySelector('[data-testid=scan-in-library]')]);")
    check.equal("only the launcher is marked and left out", sorted(session.run(picked)),
                [["Notes Pad", "true", False], ["Star Field", "true", False], ["Vendelo", "false", True]])
    # The unknown program is a game, says the user.
    session.click("[data-journey=notes] [data-testid=scan-type-game]")
    check.equal("the choice is shown", session.run("return document.querySelector('[data-journey=notes] [data-testid=scan-type-game]').getAttribute('aria-pressed');"), "true")
    check.equal("the counter", session.run("return document.querySelector('[data-testid=scan-counter]').textContent;"), "2 / 3")
    session.click("[data-testid=scan-add]")
    session.wait_for("return !document.querySelector('[data-testid=scan-dialog]');")

    items = wait_until(lambda: len(library_file()) == 2 and library_file())
    check.equal("two items in data.velk", len(items or {}), 2)
    known = (items or {}).get("starfield", {})
    check.equal("the known one under its catalog id, name, type and colours",
                (known.get("name"), known.get("type"), known.get("gradient"), known.get("source")),
                ("Star Field", "GAME", ["#112233", "#445566"], "registry"))
    unknown = [v for k, v in (items or {}).items() if k.startswith("notes_pad_") and k[len("notes_pad_"):].isdigit()]
    check.equal("the unknown one under a new id, as a game", [(u.get("name"), u.get("type"), u.get("source")) for u in unknown],
                [("Notes Pad", "GAME", "registry")])
    check.true("install paths kept", known.get("install_path") == star and unknown and unknown[0].get("install_path") == notes)
    shown = ("return Array.from(document.querySelectorAll('[data-grid-key=games_all] [data-testid=sortable-card]'))"
             ".map(e => e.getAttribute('data-item-id').replace(/_\\d+$/, '_'));")
    check.equal("both cards in the games row", wait_until(lambda: sorted(session.run(shown) or []) == ["notes_pad_", "starfield"] and sorted(session.run(shown))),
                ["notes_pad_", "starfield"])
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
