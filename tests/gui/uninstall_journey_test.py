"""Uninstalling from the card menu in the real window: a package the test installs shows as
a card; its menu's Uninstall shows the folder that will be deleted and deletes nothing
before the confirmation; confirmed, the folder, both shortcuts, the uninstall entry and the
library record are gone, and so is the card."""

import json
import os
import subprocess
import sys
import zipfile

from vendelo_gui import Checks, Home, Session, wait_until

binary = sys.argv[1]
cli = os.path.join(os.path.dirname(os.path.abspath(binary)), "vendelo-cli")
home = Home()
home.env["VENDELO_BUCKET_URL"] = "http://127.0.0.1:9"
check = Checks()

package = os.path.join(home.root, "Gone Game.vdpkg")
with zipfile.ZipFile(package, "w") as z:
    z.writestr("manifest.velk",
               "id com.gui.gone\nname Gone Game\nversion \"1.0\"\ntype game\nexecutable bin/gone.sh\nsize 10\n"
               "gradient\n  - \"#303030\"\n  - \"#606060\"\nshortcuts\n  desktop true\n  start_menu true\n")
    z.writestr("files/bin/gone.sh", "#!/bin/sh\n", zipfile.ZIP_DEFLATED)
    z.writestr("files/data/level.txt", "level\n" * 50, zipfile.ZIP_DEFLATED)
folder = os.path.join(home.root, "Games", "Gone Game")
desktop = os.path.join(home.env["HOME"], "Desktop", "Gone Game.desktop")
start_menu = os.path.join(home.env["XDG_DATA_HOME"], "applications", "Quorvane", "Gone Game.desktop")
# A desktop shortcut is made only where a desktop folder exists.
os.makedirs(os.path.dirname(desktop))


def library_ids():
    out = subprocess.run([cli, "velk", os.path.join(home.custom, "data.velk")], capture_output=True, text=True, check=True)
    return sorted(json.loads(out.stdout)["items"].keys())


def has_uninstall_entry():
    path = os.path.join(home.env["VENDELO_REGISTRY_DIR"], "HKCU.json")
    return os.path.exists(path) and "vendelo.com.gui.gone" in open(path).read().lower()


CARD = "[data-grid-key=all_all] [data-testid=sortable-card][data-item-id='com.gui.gone']"

session = Session(binary, home, ["--automation"])
try:
    installed = session.run_async(
        "window.vendelo.invoke('install_vdpkg', {opts: arguments[0]}).then(v => done({ok: v ?? null}), e => done({error: e}));",
        {"vdpkgPath": package, "installPath": folder, "shortcutsDesktop": True, "shortcutsStartMenu": True})
    check.equal("installed", installed, {"ok": None})
    check.true("the installation made its folder and shortcuts",
               os.path.isdir(folder) and os.path.exists(desktop) and os.path.exists(start_menu))
    # The page reloads on the library change the installation announces.
    session.wait_for(f"return !!document.querySelector(\"{CARD}\");")

    # The menu is opened by its event (see the library journey: a real right-button press keeps
    # that button down under the driver); the entries are then clicked for real.
    session.run("const e = document.querySelector(arguments[0]); const r = e.getBoundingClientRect();"
                " e.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, button: 2,"
                " clientX: r.left + 20, clientY: r.top + 20}));", CARD)
    session.wait_for("return !!document.querySelector('[data-testid=card-menu]');")
    session.click("[data-testid=card-menu-uninstall]")
    session.wait_for("return !!document.querySelector('[data-testid=confirm-dialog]');")
    check.equal("the title", session.run("return document.querySelector('[data-testid=confirm-title]').textContent;"),
                "Uninstall Gone Game?")
    check.equal("the folder to be deleted is shown",
                session.run("return document.querySelector('[data-testid=confirm-detail]').textContent;"), folder)
    check.true("nothing is deleted before the confirmation", os.path.isdir(folder) and os.path.exists(desktop))
    check.equal("still in the library, with its uninstall entry", ("com.gui.gone" in library_ids(), has_uninstall_entry()), (True, True))

    session.click("[data-testid=confirm-ok]")
    session.wait_for("return !document.querySelector('[data-testid=confirm-dialog]');")
    check.true("the folder is gone", wait_until(lambda: not os.path.exists(folder)))
    check.true("the install root is kept", os.path.isdir(os.path.join(home.root, "Games")))
    check.equal("the shortcuts are gone", (os.path.exists(desktop), os.path.exists(start_menu)), (False, False))
    check.equal("the library record is gone", "com.gui.gone" in library_ids(), False)
    check.equal("no uninstall entry is left", has_uninstall_entry(), False)
    session.wait_for(f"return !document.querySelector(\"{CARD}\");")
    check.equal("no card of it in any section",
                session.run("return document.querySelectorAll(\"[data-item-id='com.gui.gone']\").length;"), 0)
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
