"""Single instance: a second launch with a deep link hands it to the running window as
exactly one "deep-link" event and ends with exit code 0; one without arguments only
brings `main` back."""

import subprocess
import sys

from vendelo_gui import PATIENCE, Checks, Home, Session, wait_until

binary = sys.argv[1]
home = Home()
check = Checks()
session = Session(binary, home, ["--automation"])


def launch(*args):
    return subprocess.run([binary, *args], env=home.env, capture_output=True, text=True, timeout=PATIENCE).returncode


def after_marker(name):
    """The links seen once a later launch's link `name` has arrived: launches are handled in
    order, so anything an earlier one delivers (a duplicate above all) has arrived too."""
    check.equal(f"marker launch {name}", launch("vendelo://install/" + name), 0)
    session.wait_for(f"return window.__links.includes('vendelo://install/{name}');")
    return session.run("return window.__links;")


try:
    session.run("window.__links = []; window.vendelo.listen('deep-link', p => window.__links.push(p));")
    session.run_async("window.vendelo.window.close().then(() => done(null));")
    session.wait_for("return document.visibilityState === 'hidden';")

    check.equal("second instance exit code", launch("VENDELO://install/abc"), 0)
    session.wait_for("return window.__links.length > 0;")
    session.wait_for("return document.visibilityState === 'visible';")
    check.equal("one deep-link event", after_marker("m1"), ["vendelo://install/abc", "vendelo://install/m1"])
    check.equal("not queued", session.invoke("take_deep_links"), {"ok": []})

    # A link plus another argument delivers nothing; `main` still comes forward.
    session.run_async("window.vendelo.window.close().then(() => done(null));")
    session.wait_for("return document.visibilityState === 'hidden';")
    check.equal("second instance with two arguments exits 0", launch("vendelo://install/abc", "extra"), 0)
    session.wait_for("return document.visibilityState === 'visible';")
    check.equal("no event for it", after_marker("m2"), ["vendelo://install/abc", "vendelo://install/m1", "vendelo://install/m2"])

    # A second window opened by a command from a task thread; a second opening reuses it.
    opened = session.invoke("open_installer_window", {"vdpkgPath": "/tmp/no such.vdpkg", "cover": ""})
    if opened.get("error") != "Command open_installer_window not found":
        check.equal("installer window opened", opened, {"ok": None})

        def installer_windows():
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=home.env, capture_output=True, text=True).stdout
            return [line for line in tree.splitlines() if '"Vendelo"' in line and " 720x" in line]

        wait_until(installer_windows, step=0.1)
        check.equal("one installer window of width 720", len(installer_windows()), 1)
        # A window is made before the command answers, so a second one would exist by now.
        check.equal("second opening reuses it",
                    session.invoke("open_installer_window", {"vdpkgPath": "/tmp/other.vdpkg", "cover": ""}), {"ok": None})
        check.equal("still one installer window", len(installer_windows()), 1)
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
