"""The process's life: "Quit" from the tray ends it with exit code 0; "--uninstall-self"
runs without a display or window; local storage survives a restart."""

import os
import subprocess
import sys

from vendelo_gui import PATIENCE, Checks, Home, Session, bus_name_owned, gdbus_activate, wait_until

binary = sys.argv[1]
check = Checks()

home = Home()
try:
    app = subprocess.Popen([binary], env=home.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    registered = wait_until(lambda: bus_name_owned(home.env) or app.poll() is not None, step=0.1) and bus_name_owned(home.env)
    if not registered and app.poll() is not None:
        # Ended before taking its name: what it said is the only clue to why.
        sys.exit(f"FAIL the program ended at start-up (exit {app.returncode}): {app.stderr.read().strip()}")
    check.true("registers on the session bus", registered)
    desktop = os.path.join(home.env["XDG_DATA_HOME"], "applications", "com.quorvane.vendelo.desktop")
    wait_until(lambda: os.path.isfile(desktop))  # setup runs once the name is taken
    check.true("custom folder set up", os.path.isdir(os.path.join(home.custom, "games")))
    check.true("scheme registered", os.path.isfile(desktop))
    # The entry's icon is installed in the user's icon theme, not in the runtime folder emptied at logout.
    with open(desktop) as f:
        icon = next((line[5:].rstrip("\n") for line in f if line.startswith("Icon=")), "")
    check.equal("desktop entry's icon", icon,
                os.path.join(home.env["XDG_DATA_HOME"], "icons", "hicolor", "32x32", "apps", "com.quorvane.vendelo.png"))
    check.true("icon installed", os.path.isfile(icon))
    gdbus_activate(home.env, "quit")
    try:
        check.equal("Quit exit code", app.wait(timeout=PATIENCE), 0)
    except subprocess.TimeoutExpired:
        app.kill()
        check.true("Quit ends the process", False)

    no_display = {k: v for k, v in home.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
    # Output not captured: the detached self-delete helper may outlive the process.
    uninstall = subprocess.run([binary, "--uninstall-self"], env=no_display, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=PATIENCE)
    check.equal("--uninstall-self without a display", uninstall.returncode, 0)

    # Without a display the start fails as a failed setup does, with the program's own message.
    headless = {k: v for k, v in home.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    failed = subprocess.run([binary], env=headless, capture_output=True, text=True, timeout=PATIENCE)
    check.equal("no display: exit code", failed.returncode, 101)
    prefix = "error while running Vendelo: "
    check.equal("no display: message", failed.stderr[:len(prefix)] if failed.stderr.startswith(prefix) else failed.stderr, prefix)

    # A start-up failure (the custom folder's place is a file) is reported and fatal.
    blocked = Home()
    os.makedirs(os.path.dirname(blocked.custom), exist_ok=True)
    with open(blocked.custom, "w") as f:
        f.write("not a folder")
    failed = subprocess.run([binary], env=blocked.env, capture_output=True, text=True, timeout=PATIENCE)
    check.equal("failed setup exit code", failed.returncode, 101)
    check.true("failed setup message", "error while running Vendelo: " in failed.stderr)
    blocked.cleanup()

    # Local storage persists across two runs in the same home.
    first = Session(binary, home, ["--automation"])
    first.run("localStorage.setItem('vendelo_theme', 'ocean');")
    first.close()
    second = Session(binary, home, ["--automation"])
    check.equal("local storage after a restart", second.run("return localStorage.getItem('vendelo_theme');"), "ocean")
    second.close()
finally:
    home.cleanup()
sys.exit(check.exit_code())
