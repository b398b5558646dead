"""Deep links in the real window, the twin of the page's journey "queued ones are taken
once after subscribing, later ones arrive by event": the link the process was started
with is queued and handed to the page once; later launches deliver theirs by event."""

import subprocess
import sys

from vendelo_gui import PATIENCE, Checks, Home, Session, wait_until

binary = sys.argv[1]
home = Home()
check = Checks()
# The automation switch is the driver's, not the program's: the link is still the only argument.
session = Session(binary, home, ["--automation", "vendelo://install/abc"])

shown = "return Array.from(document.querySelectorAll('[data-testid=deep-links] li')).map(e => e.textContent);"


def launch(*args, automation=True):
    """A later launch, which hands its arguments to the running process and ends."""
    env = home.env if automation else {k: v for k, v in home.env.items() if k != "VENDELO_AUTOMATION"}
    return subprocess.run([binary, *args], env=env, capture_output=True, text=True, timeout=PATIENCE).returncode


def wait_shown(want):
    wait_until(lambda: session.run(shown) == want)
    return session.run(shown)


try:
    # The page subscribes, then takes the queue: the start-up link is shown exactly once.
    check.equal("start-up link shown once", wait_shown(["vendelo://install/abc"]), ["vendelo://install/abc"])
    check.equal("queue empty once taken", session.invoke("take_deep_links"), {"ok": []})

    # A later launch's link arrives by event, not through the queue.
    check.equal("second launch exit code", launch("vendelo://open/xyz"), 0)
    check.equal("second launch's link by event", wait_shown(["vendelo://install/abc", "vendelo://open/xyz"]),
                ["vendelo://install/abc", "vendelo://open/xyz"])
    check.equal("queue stays empty", session.invoke("take_deep_links"), {"ok": []})

    # Launches whose arguments are not one vendelo link deliver nothing; they are handled
    # in order, so the valid link after them shows they were ignored, not merely late.
    for args in (["vendelo://open/1", "extra"], ["https://example.com/"], ["not a url"]):
        check.equal(f"launch {args} exit code", launch(*args), 0)
    # Without automation allowed the switch is an ordinary argument, so the link beside it is not alone.
    check.equal("launch without automation allowed", launch("--automation", "vendelo://open/2", automation=False), 0)
    # Every later launch also brings the hidden main window forward.
    session.run_async("window.vendelo.window.close().then(() => done(null));")
    session.wait_for("return document.visibilityState === 'hidden';")
    check.equal("launch with a link", launch("vendelo://open/last"), 0)
    want = ["vendelo://install/abc", "vendelo://open/xyz", "vendelo://open/last"]
    check.equal("only the qualifying links arrive", wait_shown(want), want)
    session.wait_for("return document.visibilityState === 'visible';")
    check.equal("main shown by the launch", session.run("return document.visibilityState;"), "visible")
    check.equal("queue still empty", session.invoke("take_deep_links"), {"ok": []})
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
