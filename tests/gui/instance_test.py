"""Single instance: a second launch with a deep link hands it to the running window as
exactly one "deep-link" event and ends with exit code 0; one without arguments only
brings `main` back."""

import subprocess
import sys
import time

from vendelo_gui import Checks, Home, Session

binary = sys.argv[1]
home = Home()
check = Checks()
session = Session(binary, home, ["--automation"])
try:
    session.run("window.__links = []; window.vendelo.listen('deep-link', p => window.__links.push(p));")
    session.run_async("window.vendelo.window.close().then(() => done(null));")
    session.wait_for("return document.visibilityState === 'hidden';")

    second = subprocess.run([binary, "VENDELO://install/abc"], env=home.env, capture_output=True, text=True, timeout=30)
    check.equal("second instance exit code", second.returncode, 0)
    session.wait_for("return window.__links.length > 0;")
    session.wait_for("return document.visibilityState === 'visible';")
    time.sleep(0.5)  # a duplicate would arrive by now
    check.equal("one deep-link event", session.run("return window.__links;"), ["vendelo://install/abc"])
    check.equal("not queued", session.invoke("take_deep_links"), {"ok": []})

    # A link plus another argument delivers nothing; `main` still comes forward.
    session.run_async("window.vendelo.window.close().then(() => done(null));")
    session.wait_for("return document.visibilityState === 'hidden';")
    other = subprocess.run([binary, "vendelo://install/abc", "extra"], env=home.env, capture_output=True, text=True, timeout=30)
    check.equal("second instance with two arguments exits 0", other.returncode, 0)
    session.wait_for("return document.visibilityState === 'visible';")
    time.sleep(0.3)
    check.equal("still one event", session.run("return window.__links.length;"), 1)

    # A second window opened by a command from a task thread; a second opening reuses it.
    opened = session.invoke("open_installer_window", {"vdpkgPath": "/tmp/no such.vdpkg", "cover": ""})
    if opened.get("error") != "Command open_installer_window not found":
        check.equal("installer window opened", opened, {"ok": None})

        def installer_windows():
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=home.env, capture_output=True, text=True).stdout
            return [line for line in tree.splitlines() if '"Vendelo"' in line and " 720x" in line]

        deadline = time.time() + 15
        while not installer_windows() and time.time() < deadline:
            time.sleep(0.1)
        check.equal("one installer window of width 720", len(installer_windows()), 1)
        check.equal("second opening reuses it",
                    session.invoke("open_installer_window", {"vdpkgPath": "/tmp/other.vdpkg", "cover": ""}), {"ok": None})
        time.sleep(0.3)
        check.equal("still one installer window", len(installer_windows()), 1)
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
