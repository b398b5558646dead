"""Deep links in the real window, the twin of the page's journey "queued ones are taken
once after subscribing, later ones arrive by event": the link the process was started
with is queued and handed to the page once (an install link turns the page to the Store
with that item in focus); later launches deliver theirs by event."""

import subprocess
import sys

from vendelo_gui import PATIENCE, Checks, Home, Session, wait_until

binary = sys.argv[1]
home = Home()
check = Checks()
# The automation switch is the driver's, not the program's: the link is still the only argument.
session = Session(binary, home, ["--automation", "vendelo://install/abc"])

# The link the Store waits to act on, else the last one it acted on.
focus = ("const e = document.querySelector('[data-testid=store-view]');"
         "return e ? e.getAttribute('data-focus-item') || e.getAttribute('data-focus-handled') : null;")
# Every link the page receives by event, recorded beside the page's own handling.
arrived = "return window.__links;"


def launch(*args, automation=True):
    """A later launch, which hands its arguments to the running process and ends."""
    env = home.env if automation else {k: v for k, v in home.env.items() if k != "VENDELO_AUTOMATION"}
    return subprocess.run([binary, *args], env=env, capture_output=True, text=True, timeout=PATIENCE).returncode


def wait_value(script, want):
    wait_until(lambda: session.run(script) == want)
    return session.run(script)


try:
    # The page subscribes, then takes the queue: the start-up link is handled exactly once.
    check.equal("start-up link focuses the Store item", wait_value(focus, "abc"), "abc")
    check.equal("queue empty once taken", session.invoke("take_deep_links"), {"ok": []})
    session.run("window.__links = []; window.vendelo.listen('deep-link', (url) => window.__links.push(url));")

    # A later launch's link arrives by event, not through the queue.
    check.equal("second launch exit code", launch("vendelo://install/xyz"), 0)
    check.equal("second launch's link by event", wait_value(arrived, ["vendelo://install/xyz"]), ["vendelo://install/xyz"])
    check.equal("the page follows it", wait_value(focus, "xyz"), "xyz")
    check.equal("queue stays empty", session.invoke("take_deep_links"), {"ok": []})

    # Launches whose arguments are not one vendelo link deliver nothing; they are handled
    # in order, so the valid link after them shows they were ignored, not merely late.
    for args in (["vendelo://install/bad1", "extra"], ["https://example.com/"], ["not a url"]):
        check.equal(f"launch {args} exit code", launch(*args), 0)
    # Without automation allowed the switch is an ordinary argument, so the link beside it is not alone.
    check.equal("launch without automation allowed", launch("--automation", "vendelo://install/bad2", automation=False), 0)
    # Every later launch also brings the hidden main window forward.
    session.run_async("window.vendelo.window.close().then(() => done(null));")
    session.wait_for("return document.visibilityState === 'hidden';")
    check.equal("launch with a link", launch("vendelo://install/last"), 0)
    want = ["vendelo://install/xyz", "vendelo://install/last"]
    check.equal("only the qualifying links arrive", wait_value(arrived, want), want)
    check.equal("the page follows the last one", wait_value(focus, "last"), "last")
    session.wait_for("return document.visibilityState === 'visible';")
    check.equal("main shown by the launch", session.run("return document.visibilityState;"), "visible")
    check.equal("queue still empty", session.invoke("take_deep_links"), {"ok": []})
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
