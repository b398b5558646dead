"""The page's start-up journey in the real window, against the native bridge instead of
the stand-in: the same steps, selectors and texts as the Chromium journeys "loads the
library ... and shows the items", "library-changed reloads it" and "built-in and custom
collections select their items"."""

import json
import os
import sys

from vendelo_gui import Checks, Home, Session, wait_until

binary = sys.argv[1]
home = Home()
check = Checks()
session = Session(binary, home, ["--automation"])

# The ids of the cards of the last section shown (the all grid of a built-in collection, or a custom one's).
names = ("const g = document.querySelectorAll('[data-testid=library-grid]');"
         " return g.length ? Array.from(g[g.length - 1].querySelectorAll('[data-testid=sortable-card]')).map(e => e.getAttribute('data-item-id')) : null;")
text_of = "const e = document.querySelector(`[data-testid=${arguments[0]}]`); return e ? e.textContent : null;"


def wait_value(script, want, *args):
    wait_until(lambda: session.run(script, *args) == want)
    return session.run(script, *args)


def item(id, name, kind, added_at):
    folder = os.path.join(home.root, "installed", id)
    os.makedirs(folder, exist_ok=True)
    return {"id": id, "name": name, "type": kind, "gradient": ["#112233", "#445566"], "installPath": folder, "addedAt": added_at}


try:
    # First start in an empty home: the session is a guest's (the site is unreachable),
    # and the library is empty.
    check.equal("title", session.run("return document.title;"), "Vendelo")
    check.equal("account name", wait_value(text_of, "Guest", "account-name"), "Guest")
    check.equal("account status", session.run(text_of, "account-status"), "Sign in")
    check.equal("no library error", session.run(text_of, "library-error"), None)
    empty = "return !!Array.from(document.querySelectorAll('p')).find(p => p.textContent === arguments[0]);"
    check.true("empty library's text", wait_value(empty, True, "No games or apps installed yet. Visit the Store!"))
    check.equal("empty library lists nothing", session.run(names), [])

    # Items written through the native commands; a custom collection stored as the
    # journey stores it. The next start lists the items in library order (oldest first).
    for entry in (item("g1", "Star Rally", "GAME", 1), item("a1", "Paint Box", "APP", 2),
                  item("x1", "Old Tool", "APP", 3)):
        check.equal(f"upsert {entry['id']}", session.invoke("upsert_item", {"item": entry}), {"ok": None})
    stored = {"customCollections": [{"id": "custom_7", "name": "Tools", "items": ["a1", "missing"]}]}
    session.run("localStorage.setItem('vendelo_collections', arguments[0]);", json.dumps(stored))
    session.reload()
    everything = ["g1", "a1", "x1"]
    check.equal("start-up lists the items", wait_value(names, everything), everything)

    # A native library-changed (removing an item sends one) makes the page reload the library.
    check.equal("remove_item", session.invoke("remove_item", {"id": "x1"}), {"ok": None})
    check.equal("library-changed reloads", wait_value(names, ["g1", "a1"]), ["g1", "a1"])

    # Built-in and custom collections select their items.
    session.click("[data-testid=collection-games]")
    check.equal("games", wait_value(names, ["g1"]), ["g1"])
    session.click("[data-testid=collection-apps]")
    check.equal("apps", wait_value(names, ["a1"]), ["a1"])
    session.click("[data-testid=collection-custom_7]")
    check.equal("custom collection", wait_value(names, ["a1"]), ["a1"])
    check.equal("custom collection active",
                session.run("return document.querySelector('[data-testid=collection-custom_7]').getAttribute('data-active');"), "true")
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
