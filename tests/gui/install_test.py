"""Installing from the real window's page: the "install-progress" events and
"library-changed" that reach the page, a missing package, and the installer window
(one at a time, its address, the ready call)."""

import json
import os
import sys
import urllib.parse
import zipfile

from vendelo_gui import Checks, Home, Session, wait_until

binary = sys.argv[1]
home = Home()
check = Checks()

package = os.path.join(home.root, "Bridge Game.vdpkg")
with zipfile.ZipFile(package, "w") as z:
    z.writestr("manifest.velk",
               "id com.gui.bridge\nname Bridge Game\nversion \"1.5\"\ntype app\nexecutable run.sh\nsize 10\n"
               "gradient\n  - \"#000000\"\n  - \"#ffffff\"\nshortcuts\n  desktop true\n  start_menu true\n")
    z.writestr("files/run.sh", "#!/bin/sh\n", zipfile.ZIP_DEFLATED)
    for i in range(20):
        z.writestr(f"files/data/{i}.txt", str(i) * 100, zipfile.ZIP_DEFLATED)

def small_package(path, ident):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("manifest.velk", f"id {ident}\nname {ident}\nversion v1\ntype app\nexecutable \"\"\nsize 1\n"
                   "gradient\n  - \"#000000\"\n  - \"#ffffff\"\nshortcuts\n  desktop false\n  start_menu false\n")
        for i in range(30):
            z.writestr(f"files/{i}.txt", ident * 50, zipfile.ZIP_DEFLATED)


INSTALL = """
    const events = [];
    let changes = 0;
    const stopProgress = window.vendelo.listen('install-progress', p => events.push(p));
    const stopChanges = window.vendelo.listen('library-changed', () => { changes += 1; });
    // Events reach the page in the order they were sent: once a marker sent after the answer
    // arrives, every event of the install has.
    const finish = (answer) => {
      const stopMarker = window.vendelo.listen('test-marker', () => {
        stopMarker(); stopProgress(); stopChanges(); done({answer, events, changes});
      });
      window.vendelo.emit('test-marker');
    };
    window.vendelo.invoke('install_vdpkg', {opts: arguments[0]}).then(v => finish({ok: v === undefined ? null : v}),
                                                                       e => finish({error: e}));"""


def handles(session):
    return session._request("GET", f"/session/{session.id}/window/handles")


def switch(session, handle):
    session._request("POST", f"/session/{session.id}/window", {"handle": handle})


session = Session(binary, home, ["--automation"])
try:
    folder = os.path.join(home.root, "Apps", "Bridge Game")
    got = session.run_async(INSTALL, {"vdpkgPath": package, "installPath": folder,
                                      "shortcutsDesktop": False, "shortcutsStartMenu": True})
    check.equal("install answer", got["answer"], {"ok": None})
    events = got["events"]
    steps = [e["step"] for e in events]
    check.equal("step order", [s for i, s in enumerate(steps) if i == 0 or steps[i - 1] != s],
                ["preparing", "extracting", "shortcuts", "registering", "done"])
    check.equal("ends with done", events[-1] if events else None,
                {"step": "done", "pct": 1, "message": "", "done": True, "error": None, "id": "com.gui.bridge"})
    check.equal("no error event", [e for e in events if e["step"] == "error" or e["error"] is not None], [])
    check.equal("library-changed once", got["changes"], 1)
    check.true("files extracted", os.path.isfile(os.path.join(folder, "data", "19.txt")))
    library = session.invoke("get_library").get("ok") or {}
    check.equal("item in the library", [(i["name"], i["type"], i["installPath"]) for i in library.get("items", [])
                                        if i["id"] == "com.gui.bridge"],
                [("Bridge Game", "APP", os.path.join(folder, "run.sh"))])

    # A missing package fails with the manifest reader's text and no "error" event.
    missing = os.path.join(home.root, "missing.vdpkg")
    got = session.run_async(INSTALL, {"vdpkgPath": missing, "installPath": os.path.join(home.root, "Apps", "M"),
                                      "shortcutsDesktop": False, "shortcutsStartMenu": False})
    check.equal("missing package answer", got["answer"], {"error": "cannot open " + missing})
    check.equal("missing package events", [e["step"] for e in got["events"]], ["preparing"])
    check.equal("missing package: no library change", got["changes"], 0)

    # Two installations at once run side by side; neither library record is lost.
    pair = []
    for ident in ("com.gui.one", "com.gui.two"):
        path = os.path.join(home.root, ident + ".vdpkg")
        small_package(path, ident)
        pair.append({"vdpkgPath": path, "installPath": os.path.join(home.root, "Apps", ident),
                     "shortcutsDesktop": False, "shortcutsStartMenu": False})
    both = session.run_async("""
        Promise.all(arguments[0].map(o => window.vendelo.invoke('install_vdpkg', {opts: o}).then(v => v ?? null, e => 'error ' + e)))
          .then(done);""", pair)
    check.equal("two installations at once", both, [None, None])
    library = session.invoke("get_library").get("ok") or {}
    check.equal("both recorded, the first item kept", sorted(i["id"] for i in library.get("items", [])),
                ["com.gui.bridge", "com.gui.one", "com.gui.two"])

    # The installer window: opened once, its page told what to install; a second opening
    # only brings it forward and the page keeps its package.
    main = handles(session)
    check.equal("ready without an installer window", session.invoke("installer_window_ready"), {"ok": None})
    check.equal("open installer", session.invoke("open_installer_window", {"vdpkgPath": package, "cover": "a b.png"}),
                {"ok": None})
    wait_until(lambda: len(handles(session)) >= 2)
    opened = [h for h in handles(session) if h not in main]
    check.equal("one new window", len(opened), 1)
    if opened:
        switch(session, opened[0])
        session.wait_for("return !!(window.vendelo && document.readyState === 'complete')")
        want = ("/index.html?view=installer&vdpkg=" + urllib.parse.quote(package, safe="") + "&cover=a%20b.png")
        check.equal("installer address", session.run("return location.pathname + location.search;"), want)
        check.equal("installer label", session.run("return window.vendelo.window.label;"), "installer")
        # The installer's grants: events, web-view queries and dialogs, but no window change
        # other than closing and dragging, and nothing of the application.
        check.equal("installer: web views", session.invoke("plugin:webview|get_all_webviews"), {"ok": ["installer", "main"]})
        check.equal("installer: emit", session.invoke("plugin:event|emit", {"event": "installer-note"}), {"ok": None})
        for name in ("plugin:window|minimize", "plugin:window|maximize", "plugin:window|toggle_maximize",
                     "plugin:window|inner_size", "plugin:app|version", "plugin:app|name", "plugin:opener|open_url",
                     "plugin:fs|exists", "plugin:webview|create_webview_window"):
            check.equal(f"installer refused: {name}", session.invoke(name),
                        {"error": f"{name} not allowed for window installer", "type": "string"})
        check.equal("ready from the installer page", session.invoke("installer_window_ready"), {"ok": None})
        session.run("window.__steps = []; window.vendelo.listen('install-progress', p => window.__steps.push(p.step));")

        # Progress goes to every window: a reinstall from `main` is seen by the installer page.
        switch(session, main[0])
        again = session.run_async(INSTALL, {"vdpkgPath": package, "installPath": folder,
                                            "shortcutsDesktop": False, "shortcutsStartMenu": False})
        check.equal("reinstall answer", again["answer"], {"ok": None})
        switch(session, opened[0])
        session.wait_for("return window.__steps.includes('done');")
        check.equal("installer page saw the same steps", session.run("return window.__steps;"),
                    [e["step"] for e in again["events"]])

        switch(session, main[0])
        check.equal("second opening", session.invoke("open_installer_window",
                                                     {"vdpkgPath": "/tmp/other.vdpkg", "cover": ""}), {"ok": None})
        # A window is made before the command answers, so a second one would be listed by now.
        check.equal("still one installer window", sorted(handles(session)), sorted(main + opened))
        switch(session, opened[0])
        check.equal("installer keeps its package", session.run("return location.pathname + location.search;"), want)
        switch(session, main[0])
        check.equal("ready with the window open", session.invoke("installer_window_ready"), {"ok": None})

        # Closed by its page, the window is gone; the next opening (a Store item) builds a new one.
        switch(session, opened[0])
        # Deferred, so the script's answer leaves before its page goes.
        session.run("setTimeout(() => window.vendelo.window.close(), 50); return null;")
        switch(session, main[0])
        wait_until(lambda: len(handles(session)) <= 1)
        check.equal("installer closed", handles(session), main)
        item = {"id": "g1", "group": "games", "name": "Store Game", "type": "GAME", "gradient": ["#010101", "#020202"],
                "cover": "c.png", "categories": ["rpg"], "package": "https://example.invalid/g1.vdpkg", "size": "1 MB",
                "version": "3", "description": "a & b"}
        check.equal("open store installer", session.invoke("open_store_installer_window", {"item": item}), {"ok": None})
        wait_until(lambda: len(handles(session)) >= 2)
        store = [h for h in handles(session) if h not in main]
        check.equal("a new installer window", len(store), 1)
        if store:
            switch(session, store[0])
            session.wait_for("return !!(window.vendelo && document.readyState === 'complete')")
            query = session.run("return location.search;")
            prefix = "?view=installer&storeItem="
            check.equal("store address", query.startswith(prefix)
                        and json.loads(urllib.parse.unquote(query[len(prefix):])), item)
            switch(session, main[0])
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
