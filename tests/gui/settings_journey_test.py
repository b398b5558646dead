"""Settings in the real window against the native side: a language, a theme and automatic updates
chosen in the settings dialog and saved are in data.velk and still shown after a restart; the app data
dialog deletes an item through the native library; a customization pack exported and
imported with the page's arguments brings it back, and the dialog lists it again."""

import json
import os
import subprocess
import sys

from vendelo_gui import Checks, Home, Session, wait_until

binary = sys.argv[1]
cli = os.path.join(os.path.dirname(os.path.abspath(binary)), "vendelo-cli")
home = Home()
home.env["VENDELO_BUCKET_URL"] = "http://127.0.0.1:9"
check = Checks()
pack = os.path.join(home.root, "packs", "mine.vdkit")
os.makedirs(os.path.dirname(pack), exist_ok=True)


def library_file():
    out = subprocess.run([cli, "velk", os.path.join(home.custom, "data.velk")], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


notes_exe = os.path.join(home.root, "notes.sh")
with open(notes_exe, "w") as f:
    f.write("#!/bin/sh\n")
os.chmod(notes_exe, 0o755)
subprocess.run([cli, "invoke", "upsert_item", json.dumps({"item": {
    "id": "notes", "name": "Notes", "type": "APP", "gradient": ["#14b8a6", "#5eead4"],
    "installPath": notes_exe, "addedAt": 1}})], env=home.env, capture_output=True, check=True)

text_of = "const e = document.querySelector(arguments[0]); return e && e.textContent;"
primary = "return document.documentElement.style.getPropertyValue('--color-primary');"
rows = "return Array.from(document.querySelectorAll('[data-testid=app-data-row]')).map(e => e.getAttribute('data-item-id'));"


# Dialogs and lists enter with a short animation; a click waits until its target, scrolled into
# view, is the topmost element at its centre and no animation is running on the page.
on_top = ("const e = document.querySelector(arguments[0]); if (!e) return false; e.scrollIntoView({block: 'nearest'});"
          " const r = e.getBoundingClientRect();"
          " const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
          " return !!hit && e.contains(hit) && document.getAnimations().every(a => a.playState !== 'running');")


def press(session, css):
    wait_until(lambda: session.run(on_top, css))
    session.click(css)


def open_settings(session):
    press(session, "[data-testid=open-settings]")
    session.wait_for("return !!document.querySelector('[data-testid=settings-dialog]');")


def wait_value(session, script, want, *args):
    wait_until(lambda: session.run(script, *args) == want)
    return session.run(script, *args)


session = Session(binary, home, ["--automation"])
try:
    session.wait_for("return !!document.querySelector('[data-testid=sortable-card][data-item-id=notes]');")
    open_settings(session)
    press(session, "[data-testid=language-field]")
    press(session, "[data-testid=language-de]")
    press(session, "[data-testid=theme-ocean]")
    check.equal("the theme applies at once", session.run(primary), "#06B6D4")
    press(session, "[data-testid=auto-install-switch]")
    press(session, "[data-testid=settings-save]")
    session.wait_for("return !document.querySelector('[data-testid=settings-dialog]');")
    saved = wait_until(lambda: library_file()["settings"].get("theme") == "ocean" and library_file()["settings"])
    check.equal("data.velk holds the language, theme and automatic updates",
                saved and (saved.get("language"), saved.get("theme"), saved.get("auto_install_updates")), ("de", "ocean", False))
finally:
    session.close()

session = Session(binary, home, ["--automation"])
try:
    check.equal("the language is kept after a restart", wait_value(session, text_of, "Bibliothek", "[data-testid=menu-library]"), "Bibliothek")
    check.equal("the theme is kept after a restart", session.run(primary), "#06B6D4")
    open_settings(session)
    check.equal("the dialog marks the saved theme",
                wait_value(session, "return document.querySelector('[data-testid=theme-ocean]').getAttribute('aria-pressed');", "true"), "true")
    check.equal("automatic updates stay off",
                session.run("return document.querySelector('[data-testid=auto-install-switch]').getAttribute('aria-checked');"), "false")
    check.true("the dialog shows the saved language",
               "Deutsch" in (session.run(text_of, "[data-testid=language-field]") or ""))

    # The pack, with the arguments the page's export and import send.
    exported = session.invoke("export_customizations", {"outputPath": pack, "author": "Ana"})
    check.equal("the pack is exported", exported, {"ok": None})
    preview = session.invoke("preview_customizations", {"filePath": pack}).get("ok") or {}
    check.equal("the preview names the author and counts the item", (preview.get("author"), preview.get("counts", {}).get("items")), ("Ana", 1))

    # App data: two clicks on the row's delete remove the hand-added item from data.velk.
    press(session, "[data-testid=settings-app-data]")
    check.equal("app data lists the item", wait_value(session, rows, ["notes"]), ["notes"])
    session.run("document.querySelector('[data-testid=app-data-delete]').click();")
    session.run("document.querySelector('[data-testid=app-data-delete]').click();")
    session.wait_for("return !!document.querySelector('[data-testid=app-data-empty]');")
    check.true("the item left data.velk", wait_until(lambda: "notes" not in library_file()["items"]))

    imported = session.invoke("import_customizations", {"filePath": pack, "overwrite": False}).get("ok") or {}
    check.equal("the import answers what the page reads", (imported.get("success"), imported.get("itemsImported")), (True, 1))
    press(session, "[data-testid=app-data-close]")
    press(session, "[data-testid=settings-app-data]")
    check.equal("app data lists the imported item", wait_value(session, rows, ["notes"]), ["notes"])
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
